// Serving the driver from the command line (tests and local use):
//
//   Tokora_PIV --sign INSTANCE KEY-ID ALGORITHM INPUT OUTPUT [--sign ...]... [--concurrent]
//       Each request signs the bytes of INPUT and writes the signature to OUTPUT (0600). The
//       requests share one token; in turn on one session, or with --concurrent each on a thread
//       and a session of its own, all started together. One line per request on standard output:
//       "sign[<n>] result=[0|1] error=[<TKError code>] length=[<bytes>]". Exit status 0 when every
//       request signed, 4 otherwise, 2 for a bad command line.
//   Tokora_PIV --algorithms INSTANCE [NAME]...
//       One line per known algorithm name, then per NAME: name, IsAlgorithmSupported, hash kind,
//       cipher mode, digest size, padding code, and the session's answers for the operations
//       sign (2), decrypt (3) and key exchange (4), separated by tabs.
//
// ALGORITHM and NAME are the names of the Security constants ("kSecKeyAlgorithm..."); any other
// text is passed on as an algorithm the token does not know.
#pragma once

// True when argv names a serving command; *result is then the exit status.
bool TokenServe_Run(int argc, char** argv, int* result);
