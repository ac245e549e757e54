/* A watch preloaded into a program (LD_PRELOAD) by the start-up tests: it writes one line per
 * network connection the program tries and per folder or file it makes, to the file named by
 * TOKORA_WATCH_LOG, and lets the call go on unchanged. With TOKORA_WATCH_BLOCK=1 it also refuses
 * (ENETUNREACH, without calling the real function) every connection to an IP address outside
 * loopback and every name lookup of a name outside loopback (EAI_NONAME: the resolver's own
 * packets are sent from inside the C library, where no preloaded function sees them), so a test
 * that runs where the machine has a network still sends nothing out.
 *
 * Lines ("\t" between the fields):
 *   resolve  NAME  RESULT                                 getaddrinfo: 0 or its EAI_ code
 *   connect  FAMILY  ADDRESS  PORT  RESULT  ERRNO       also "sendto" and "sendmsg" with an address
 *   mkdir    PATH  RESULT  ERRNO                          every attempt, made or not
 *   create   PATH                                          a file that did not exist and now does
 * FAMILY is "inet", "inet6", "unix" or a number; PATH is absolute (relative ones are resolved
 * against the working folder or the descriptor's folder); RESULT is 0 or -1. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

static void Record(const char* line) {
  const char* path = getenv("TOKORA_WATCH_LOG");
  if (path == NULL || *path == '\0') return;
  int saved = errno;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
  }
  errno = saved;
}

/* Absolute form of path as seen from dirfd. */
static void Absolute(int dirfd, const char* path, char* out, size_t size) {
  if (path == NULL) {
    snprintf(out, size, "(null)");
    return;
  }
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[PATH_MAX] = "";
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof(base)) == NULL) snprintf(base, sizeof(base), "?");
  } else {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", dirfd);
    ssize_t length = readlink(link, base, sizeof(base) - 1);
    base[length > 0 ? length : 0] = '\0';
  }
  snprintf(out, size, "%s/%s", base, path);
}

static int Exists(int dirfd, const char* path) {
  struct stat status;
  return path != NULL && fstatat(dirfd, path, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

static void RecordCreate(int dirfd, const char* path, int existed, int succeeded) {
  if (existed || !succeeded) return;
  char absolute[PATH_MAX + 64];
  Absolute(dirfd, path, absolute, sizeof(absolute));
  char line[PATH_MAX + 128];
  snprintf(line, sizeof(line), "create\t%s\n", absolute);
  Record(line);
}

/* ---- network ---- */

static int IsLoopback(const struct sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const struct sockaddr_in* in = (const struct sockaddr_in*)address;
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const struct sockaddr_in6* in6 = (const struct sockaddr_in6*)address;
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return 1;
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return 1; /* not an IP address: unix sockets and the like stay on the machine */
}

static int ShouldBlock(const struct sockaddr* address) {
  const char* block = getenv("TOKORA_WATCH_BLOCK");
  return block != NULL && strcmp(block, "1") == 0 && address != NULL && !IsLoopback(address);
}

static void RecordAddress(const char* call, const struct sockaddr* address, int result, int error) {
  if (address == NULL) return;
  char family[16], text[INET6_ADDRSTRLEN + 8] = "", line[512];
  unsigned port = 0;
  if (address->sa_family == AF_INET) {
    const struct sockaddr_in* in = (const struct sockaddr_in*)address;
    snprintf(family, sizeof(family), "inet");
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
    port = ntohs(in->sin_port);
  } else if (address->sa_family == AF_INET6) {
    const struct sockaddr_in6* in6 = (const struct sockaddr_in6*)address;
    snprintf(family, sizeof(family), "inet6");
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
    port = ntohs(in6->sin6_port);
  } else if (address->sa_family == AF_UNIX) {
    const struct sockaddr_un* un = (const struct sockaddr_un*)address;
    snprintf(family, sizeof(family), "unix");
    snprintf(text, sizeof(text), "%.40s", un->sun_path[0] ? un->sun_path : un->sun_path + 1);
  } else {
    snprintf(family, sizeof(family), "%d", (int)address->sa_family);
  }
  snprintf(line, sizeof(line), "%s\t%s\t%s\t%u\t%d\t%d\n", call, family, text, port, result, result == 0 ? 0 : error);
  Record(line);
}

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  static int (*real)(int, const struct sockaddr*, socklen_t);
  if (real == NULL) real = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
  int result, error;
  if (ShouldBlock(address)) {
    result = -1;
    error = ENETUNREACH;
  } else {
    result = real(fd, address, length);
    error = errno;
  }
  RecordAddress("connect", address, result, error);
  errno = error;
  return result;
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* address, socklen_t length) {
  static ssize_t (*real)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
  if (real == NULL)
    real = (ssize_t(*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "sendto");
  ssize_t result;
  int error;
  if (ShouldBlock(address)) {
    result = -1;
    error = ENETUNREACH;
  } else {
    result = real(fd, data, size, flags, address, length);
    error = errno;
  }
  RecordAddress("sendto", address, result < 0 ? -1 : 0, error);
  errno = error;
  return result;
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  static ssize_t (*real)(int, const struct msghdr*, int);
  if (real == NULL) real = (ssize_t(*)(int, const struct msghdr*, int))dlsym(RTLD_NEXT, "sendmsg");
  const struct sockaddr* address = message != NULL ? (const struct sockaddr*)message->msg_name : NULL;
  ssize_t result;
  int error;
  if (ShouldBlock(address)) {
    result = -1;
    error = ENETUNREACH;
  } else {
    result = real(fd, message, flags);
    error = errno;
  }
  RecordAddress("sendmsg", address, result < 0 ? -1 : 0, error);
  errno = error;
  return result;
}

/* A name that needs no name server: localhost, *.localhost, or an address written out. */
static int IsLoopbackName(const char* name) {
  if (name == NULL) return 1;
  size_t length = strlen(name);
  if (strcmp(name, "localhost") == 0 || (length > 10 && strcmp(name + length - 10, ".localhost") == 0)) return 1;
  unsigned char address[16];
  return inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
  static int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  if (real == NULL)
    real = (int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**))dlsym(RTLD_NEXT, "getaddrinfo");
  const char* block = getenv("TOKORA_WATCH_BLOCK");
  int code = block != NULL && strcmp(block, "1") == 0 && !IsLoopbackName(node) ? EAI_NONAME
                                                                               : real(node, service, hints, result);
  char line[512];
  snprintf(line, sizeof(line), "resolve\t%.300s\t%d\n", node ? node : "(null)", code);
  Record(line);
  return code;
}

/* ---- folders and files ---- */

static void RecordMkdir(int dirfd, const char* path, int result, int error) {
  char absolute[PATH_MAX + 64], line[PATH_MAX + 128];
  Absolute(dirfd, path, absolute, sizeof(absolute));
  snprintf(line, sizeof(line), "mkdir\t%s\t%d\t%d\n", absolute, result, result == 0 ? 0 : error);
  Record(line);
}

int mkdir(const char* path, mode_t mode) {
  static int (*real)(const char*, mode_t);
  if (real == NULL) real = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
  int result = real(path, mode);
  int error = errno;
  RecordMkdir(AT_FDCWD, path, result, error);
  errno = error;
  return result;
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  static int (*real)(int, const char*, mode_t);
  if (real == NULL) real = (int (*)(int, const char*, mode_t))dlsym(RTLD_NEXT, "mkdirat");
  int result = real(dirfd, path, mode);
  int error = errno;
  RecordMkdir(dirfd, path, result, error);
  errno = error;
  return result;
}

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

/* The mode argument exists only with O_CREAT or O_TMPFILE. */
#define WATCH_MODE(flags, mode)                  \
  do {                                           \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {     \
      va_list arguments;                         \
      va_start(arguments, flags);                \
      mode = (mode_t)va_arg(arguments, int);     \
      va_end(arguments);                         \
    }                                            \
  } while (0)

static int WatchOpenAt(OpenAtFunction realAt, OpenFunction real, int dirfd, const char* path, int flags,
                       mode_t mode) {
  int existed = (flags & O_CREAT) ? Exists(dirfd, path) : 1;
  int result = realAt ? realAt(dirfd, path, flags, mode) : real(path, flags, mode);
  int error = errno;
  if (flags & O_CREAT) RecordCreate(dirfd, path, existed, result >= 0);
  errno = error;
  return result;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  WATCH_MODE(flags, mode);
  return WatchOpenAt(NULL, (OpenFunction)dlsym(RTLD_NEXT, "open"), AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  WATCH_MODE(flags, mode);
  return WatchOpenAt(NULL, (OpenFunction)dlsym(RTLD_NEXT, "open64"), AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  WATCH_MODE(flags, mode);
  return WatchOpenAt((OpenAtFunction)dlsym(RTLD_NEXT, "openat"), NULL, dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  WATCH_MODE(flags, mode);
  return WatchOpenAt((OpenAtFunction)dlsym(RTLD_NEXT, "openat64"), NULL, dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

static FILE* WatchFopen(const char* name, const char* path, const char* mode) {
  FILE* (*real)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, name);
  int creates = mode != NULL && (mode[0] == 'w' || mode[0] == 'a');
  int existed = creates ? Exists(AT_FDCWD, path) : 1;
  FILE* result = real(path, mode);
  int error = errno;
  if (creates) RecordCreate(AT_FDCWD, path, existed, result != NULL);
  errno = error;
  return result;
}

FILE* fopen(const char* path, const char* mode) { return WatchFopen("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return WatchFopen("fopen64", path, mode); }

/* Temporary files and folders: the name is known only afterwards. */
static void RecordTemplate(const char* path, int succeeded) { RecordCreate(AT_FDCWD, path, 0, succeeded); }

int mkstemp(char* name) {
  int (*real)(char*) = (int (*)(char*))dlsym(RTLD_NEXT, "mkstemp");
  int result = real(name);
  int error = errno;
  RecordTemplate(name, result >= 0);
  errno = error;
  return result;
}
int mkostemp(char* name, int flags) {
  int (*real)(char*, int) = (int (*)(char*, int))dlsym(RTLD_NEXT, "mkostemp");
  int result = real(name, flags);
  int error = errno;
  RecordTemplate(name, result >= 0);
  errno = error;
  return result;
}
int mkstemps(char* name, int suffix) {
  int (*real)(char*, int) = (int (*)(char*, int))dlsym(RTLD_NEXT, "mkstemps");
  int result = real(name, suffix);
  int error = errno;
  RecordTemplate(name, result >= 0);
  errno = error;
  return result;
}
int mkostemps(char* name, int suffix, int flags) {
  int (*real)(char*, int, int) = (int (*)(char*, int, int))dlsym(RTLD_NEXT, "mkostemps");
  int result = real(name, suffix, flags);
  int error = errno;
  RecordTemplate(name, result >= 0);
  errno = error;
  return result;
}
char* mkdtemp(char* name) {
  char* (*real)(char*) = (char* (*)(char*))dlsym(RTLD_NEXT, "mkdtemp");
  char* result = real(name);
  int error = errno;
  RecordMkdir(AT_FDCWD, name, result != NULL ? 0 : -1, error);
  errno = error;
  return result;
}
