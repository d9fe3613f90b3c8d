/* A library that leaves a mark when the dynamic loader loads it: it creates the file that
 * VELMORA_LOADED_MARK names. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void leaveAMark(void) {
    const char* mark = getenv("VELMORA_LOADED_MARK");
    if (mark)
        close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}
