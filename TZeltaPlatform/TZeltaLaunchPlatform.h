// Starting programs without a shell. Every start is a posix_spawn with an argument vector: outside
// text is only ever an argument or an environment entry, never a command line. In the child the
// caller's descriptors above 2 are closed, the signal mask is empty and every signal has its
// default action; the wait goes on through EINTR.
//
// On top of it, the awaited bundle start that "/usr/bin/open -W -a APP" gives: APP is a bundle
// path "X.app" and the program run is "X.app/Contents/MacOS/X". The "open" argument list is kept
// as the one description of a start (built, logged and then carried out here).
#pragma once

#include <string>
#include <vector>

// How a spawned program ended.
struct TZeltaLaunchOutcome {
  int SpawnError;  // 0 when the program started; else the errno of the failed start
  int WaitStatus;  // waitpid status, meaningful when Waited
  bool Waited;     // the status was collected (false: someone else reaped the program)
};

// A variable this process set for itself alone (a choice made for a library it loaded): no program
// it starts inherits it. Called while the process loads, before any thread; the name is kept, not
// copied. Up to four names.
void TZeltaLaunch_KeepFromChildren(const char* name);

// Runs arguments[0..] as the program's argv and waits for it. searchPath looks a program name
// without '/' up in the caller's PATH. The child's environment: the caller's, without the
// variables named in withheld, those kept from children and those set by extra, then the
// "NAME=value" entries of extra
// (an entry without a name or '=' is left out, a later entry of a name wins). With quietOutput the
// program's standard output is /dev/null (its standard error stays the caller's).
// On a TZeltaThread run asked to stop, the program has 5 seconds more to end by itself; then it is
// ended (SIGTERM, a second later SIGKILL), so a stop never waits longer for a program the thread
// started. Never throws.
TZeltaLaunchOutcome TZeltaLaunch_SpawnWait(const std::string& program, bool searchPath,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& extra,
                                           const std::vector<std::string>& withheld, bool quietOutput = false);

// Starts the program like TZeltaLaunch_SpawnWait (path only, no PATH search) without waiting for
// it: an intermediate child starts it and ends at once, so the program is nobody's child here and
// never left unreaped. Its standard input and outputs are /dev/null, so it holds none of the
// caller's pipes open. True when the program was started. Never throws.
bool TZeltaLaunch_SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& extra, const std::vector<std::string>& withheld);

// Starts the program like TZeltaLaunch_SpawnWait without making it a child of the caller: a
// watcher process, nobody's child here, starts it, waits for it and writes how it ended to a pipe.
// Returns the pipe's read end (close-on-exec) for TZeltaLaunch_AwaitWatched, or -1 when nothing
// was started. The program's environment is the caller's; the watcher keeps none of the caller's
// descriptors but keptFd (when not -1), which it holds open while the program runs and closes
// before it sends the status (a lock that must outlast the caller's wait: the program's end
// releases it, whoever still waits). The program gets none of them. Never throws.
int TZeltaLaunch_SpawnWatched(const std::string& program, bool searchPath, const std::vector<std::string>& arguments,
                              int keptFd = -1);
// Waits on the pipe of TZeltaLaunch_SpawnWatched until the program has ended or stopFd (when not
// -1) is readable, whichever comes first: 1 when it ended (*outcome says how), 0 when the wait was
// stopped (the program runs on, awaited by its watcher), -1 when no status came. Closes statusFd.
int TZeltaLaunch_AwaitWatched(int statusFd, int stopFd, TZeltaLaunchOutcome* outcome);

// The exit status as a shell reports it: the exit code, 128 + signal for a killed program, 127
// when the program was not found, 126 when it could not be run, 1 when its status is unknown.
int TZeltaLaunch_ShellStatus(const TZeltaLaunchOutcome& outcome);

// The executable inside a bundle: "dir/X.app" (trailing '/' ignored) -> "dir/X.app/Contents/MacOS/X".
std::string TZeltaLaunch_BundleExecutable(const std::string& bundle);

// The "open" argument list of an awaited bundle start: "-W", "-a", the bundle; with parameters, in
// argument mode "--args" then each parameter, in environment mode "--env" before each one; then,
// with a result file, "QV_ENABLE_STDOUT=<file>" (after "--env" in environment mode). Without a
// parameter vector neither parameters nor the result-file variable are passed. parameters is a
// null-terminated list or null. May throw std::bad_alloc.
std::vector<std::string> TZeltaLaunch_BuildOpenArguments(const char* bundle, const char* const* parameters,
                                                         bool asEnvironment, const char* resultFile);

// Carries out an "open" argument list as "/usr/bin/open" does: "-W" and "-a APP" (required),
// "--env NAME=value" pairs, and after "--args" the program's own arguments. Returns open's status:
// 0 when the program started and ended (its own exit status is put in programStatus, which does
// not change the result), 1 when the list is malformed or the program could not be started.
// The variables named in withheld are not inherited from the caller (an "--env" pair still sets
// them). With quietOutput the program's standard output is /dev/null. Never throws.
int TZeltaLaunch_OpenWait(const std::vector<std::string>& openArguments, const std::vector<std::string>& withheld,
                          int* programStatus, bool quietOutput = false);
