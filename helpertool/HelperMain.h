#pragma once

#include "helpertool/PeerProcess.h"

// The privileged helper daemon's program. Started by systemd socket activation, or for
// development and tests with a socket of its own:
//   com.velmora.app.mac.helpertool [--socket PATH] [--rules-dir DIR] [--nft PATH]
//                                  [--systemctl PATH] [--group NAME]
//                                  [--refusal-log-interval SECONDS] [--idle-exit SECONDS]
// --group names the system group whose members may use the helper besides root (default
// "velmora"); refused connections are summarised in one line per interval (default 10 s); the
// daemon ends when it has had no client for --idle-exit seconds (default 10). Returns the
// process's exit status.
int helperMain(int argc, char** argv, PeerProcess::Identification peerIdentification);
