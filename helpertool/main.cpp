// The privileged helper daemon (see HelperMain.h).
#include "helpertool/HelperMain.h"

int main(int argc, char** argv) {
    return helperMain(argc, argv, PeerProcess::Identification::peerPidfd);
}
