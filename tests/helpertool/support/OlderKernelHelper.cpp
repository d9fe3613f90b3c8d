// The helper daemon as it runs on kernels before 6.5: it finds the process at the other end of
// a connection from the pid the connection carries, never from SO_PEERPIDFD.
#include "helpertool/HelperMain.h"

int main(int argc, char** argv) {
    return helperMain(argc, argv, PeerProcess::Identification::credentialsPid);
}
