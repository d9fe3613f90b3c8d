# Sourced by the tests of scripts/run, with their arguments SOURCE_DIR BUILD_DIR: sets $root and
# $build, and skips the test (77) unless BUILD_DIR is the source tree's build folder, the only one
# scripts/run builds into.
root=$1
build=$2
if [ "$(cd "$build" && pwd -P)" != "$(cd "$root" && pwd -P)/build" ]; then
    echo "scripts/run builds into $root/build, not $build: skipped"
    exit 77
fi
