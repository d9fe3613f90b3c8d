#pragma once

#include "helpertool/PeerProcess.h"

// The privileged helper daemon's program. Started by systemd socket activation, or for
// development and tests with a socket of its own:
//   com.velmora.app.mac.helpertool [--socket PATH] [--rules-dir DIR] [--nft PATH]
//                                  [--systemctl PATH] [--group NAME]
//                                  [--summary-interval SECONDS] [--idle-exit SECONDS]
// --group names the system group whose members may use the helper besides root (default
// "velmora"); what clients repeat (refused connections and requests, accepted connections beyond
// each user's first of an interval, ...) is summarised in one line per interval and kind
// (default 10 s; 0 writes each in full); the daemon ends when it has had no client for
// --idle-exit seconds (default 10), or when asked to stop (TERM, INT), writing first what its
// summaries of the interval still hold. Returns the process's exit status.
int helperMain(int argc, char** argv, PeerProcess::Identification peerIdentification);
