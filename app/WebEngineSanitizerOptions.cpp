// Compiled into the programs that open Qt WebEngine pages: the application and the tests of its
// web pages; empty unless built with AddressSanitizer. Debian's Qt WebEngine is not built with
// the sanitizer, and two of its habits stop these programs under AddressSanitizer:
// - destroying a page, it deletes one of its own objects with the size of another type
//   (allocation and deletion both inside libQt6WebEngineCore): new-delete-type-mismatch;
// - like the browser it is built from, it leaves objects of its own (and of fontconfig and
//   udev, which it drives) to the end of the process: leaks reported at exit.
// These programs alone leave out that one check and those libraries' leaks; every other
// check, our own code's leaks, and ASAN_OPTIONS from the environment still apply.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif
