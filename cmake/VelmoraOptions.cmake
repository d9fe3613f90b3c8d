option(VELMORA_BUILD_TESTS "Build the test suite" ON)
option(VELMORA_BUILD_BENCHMARKS "Build the benchmarks" ON)
option(VELMORA_WERROR "Treat warnings as errors" OFF)
# Every target compiles its sources in batches (CMake's unity build): the headers they share (Qt,
# GoogleTest, the JSON library, the standard library) are parsed once per batch instead of once
# per source, which cuts a small source's compile time several times over. A source whose
# file-local names clash with another's in its batch is marked SKIP_UNITY_BUILD_INCLUSION in its
# folder's CMakeLists.txt. The ThreadSanitizer build (scripts/build --tsan) compiles each source
# alone, so that a source that does not include what it uses fails to build.
option(VELMORA_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
set(CMAKE_UNITY_BUILD ${VELMORA_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH_SIZE})
if(VELMORA_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes its sources, so GCC takes a source's own types for a header's and warns
    # that they hold file-local ones; only a header's would be a fault.
    add_compile_options(
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
endif()
set(VELMORA_SANITIZE "" CACHE STRING
    "Sanitizer build: empty, 'address' (ASan+UBSan), 'thread' or 'fuzzer' (clang: libFuzzer with ASan+UBSan)")

# Build facts that end up in the bundle information of every deliverable.
set(VELMORA_RELEASE_CODE "DEV" CACHE STRING "Build channel (DEV, QA, BETA, PRODUCTION or other)")
set(VELMORA_BUILD_ENVIRONMENT "development" CACHE STRING "Error-reporting environment")
set(VELMORA_BUILD_DISTRIBUTION "linux-dev" CACHE STRING "Error-reporting distribution")
set(VELMORA_DATA_STORE_VERSION "3" CACHE STRING "Data-store version this build expects")
set(VELMORA_BUILD_NUMBER "1" CACHE STRING "Build number")
set(VELMORA_APPLICATION_NAME "Velmora" CACHE STRING "Application name")
set(VELMORA_APP_BUNDLE_ID "com.velmora.app.mac" CACHE STRING "Application bundle identifier")
set(VELMORA_LAUNCHER_BUNDLE_ID "com.velmora.app.mac.launcher" CACHE STRING "Launcher bundle identifier")
set(VELMORA_HELPER_BUNDLE_ID "com.velmora.app.mac.helpertool" CACHE STRING "Helper daemon identifier")
# Where the helper daemon lies: `helperctl install` puts it in the administrator's place (units in
# /etc/systemd/system), the Debian package in a place of its own (units in /lib/systemd/system).
set(VELMORA_HELPER_INSTALLED_PATH /usr/local/sbin/${VELMORA_HELPER_BUNDLE_ID})
set(VELMORA_HELPER_PACKAGED_PATH /usr/libexec/velmora/${VELMORA_HELPER_BUNDLE_ID})

# Where the application's servers are: base URLs (scheme, host, port and an optional path
# prefix, no trailing slash). The defaults point at the demo devservice on port 8471. At run time
# an environment variable of the same name overrides each one, and VELMORA_SERVICE_URL all of
# them in devservice's layout (platform/bundle/RuntimeSettings.h).
set(VELMORA_GATEWAY_HOST_URL "http://127.0.0.1:8471/gateway" CACHE STRING "Account API gateway (token-protected)")
set(VELMORA_API_HOST_URL "http://127.0.0.1:8471/account" CACHE STRING "Plain account API host")
set(VELMORA_PACKAGE_HOST_URL "http://127.0.0.1:8471/assets" CACHE STRING "Update package host")
set(VELMORA_TOKEN_HOST_URL "http://127.0.0.1:8471" CACHE STRING "OAuth token server (serves /oauth2/token)")
set(VELMORA_ANALYTICS_COLLECTOR_URL "http://127.0.0.1:8471/collect/events" CACHE STRING "Analytics collector")
set(VELMORA_ERROR_COLLECTOR_URL "http://127.0.0.1:8471/collect/errors" CACHE STRING "Error-report collector")
set(VELMORA_CLOUD_HOST_URL "http://127.0.0.1:8471/cloud" CACHE STRING "Cloud document database host")
# The inventory library's API and object storage; empty: the library's own built-in addresses.
set(VELMORA_INVENTORY_API_URL "http://127.0.0.1:8471/api/" CACHE STRING "Inventory API (the library's base address)")
set(VELMORA_INVENTORY_STORAGE_URL "http://127.0.0.1:8471/bpc" CACHE STRING "Inventory object storage")
set(VELMORA_CLOUD_PROJECT_ID "velmora-dev" CACHE STRING "Cloud document database project")

# The product's web site and the application store's pages, for the application's web links.
set(VELMORA_WEB_HOST "www.velmora.com" CACHE STRING "The product's web host")
set(VELMORA_STORE_WEB_HOST "apps.store.velmora.com" CACHE STRING "The application store's web host")
set(VELMORA_STORE_APP_HOST "apps.store.velmora.com" CACHE STRING "The application store's application host")
set(VELMORA_STORE_PURCHASE_HOST "buy.store.velmora.com" CACHE STRING "The application store's purchase host")
set(VELMORA_STORE_IDENTIFIER "1000000001" CACHE STRING "The product's identifier in the store")
# The Ed25519 public key (its 32 bytes in Base64) that update packages must be signed with. When
# empty, the build makes a throwaway key pair for the demo (build/update-signing-key.pem, with
# which devservice signs its packages) and the application carries its public half.
set(VELMORA_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key that verifies update packages")
set(VELMORA_SUBSCRIPTIONS_PAGE_URL "https://www.velmora.com/applinks/subscriptions" CACHE STRING
    "The https page opened in place of the store's own subscription list")
set(VELMORA_RUNTIME_SUPPORT_HOST "support.velmora.com" CACHE STRING
    "The support host of the operating system's runtime-support download page")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
if(VELMORA_WERROR)
    add_compile_options(-Werror)
endif()

if(VELMORA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # GCC's flow analysis sees the sanitizer's instrumentation and reports false
    # maybe-uninitialized warnings inside the standard library (std::regex, std::function).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
elseif(VELMORA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # Qt's headers use std::atomic_thread_fence, which GCC warns TSan cannot see; the warning is
    # about Qt's code, not ours.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-tsan)
    endif()
elseif(VELMORA_SANITIZE STREQUAL "fuzzer")
    # Coverage for libFuzzer in every library; fuzz/ links its targets with the fuzzer itself.
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzer build needs clang: scripts/build --fuzz")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT VELMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "Unknown VELMORA_SANITIZE value '${VELMORA_SANITIZE}'")
endif()

include(GNUInstallDirs)
