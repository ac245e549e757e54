// Name resolution (IPv4) and waiting on descriptors.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPlatform.h"

namespace {

// The first IPv4 address of the name as dotted text; the getaddrinfo code (0 when resolved).
int FirstIPv4(const char* name, char (&dotted)[INET_ADDRSTRLEN]) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  // Asking only for IPv4 stream entries keeps one entry per address; a failing lookup returns its
  // getaddrinfo code as is, with nothing allocated to free.
  int code = getaddrinfo(name, nullptr, &hints, &found);
  if (code != 0) return code;
  // Stays EAI_NONAME when no entry converts, so a name that resolves to nothing usable reports as
  // unknown.
  code = EAI_NONAME;
  for (struct addrinfo* item = found; item; item = item->ai_next) {
    if (item->ai_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const struct sockaddr_in*>(item->ai_addr);
    // dotted is an array reference, so sizeof gives INET_ADDRSTRLEN, room for the longest dotted
    // text and its terminator.
    if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof(dotted))) {
      code = 0;
      break;
    }
  }
  freeaddrinfo(found);
  return code;
}

}  // namespace

// Resolves the name myPC_HostName gives and stores its first IPv4 address as dotted text.
bool TZeltaRotPlatform::IP_GetMyHostInfo(TZeltaMemory* address, TZeltaMemory* subnet) {
  if (!address) return false;
  char dotted[INET_ADDRSTRLEN];
  int code = FirstIPv4(myPC_HostName(), dotted);
  if (code != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao pegar o gethostbyname do local, ERRO=[%lu]\n", static_cast<unsigned long>(code));
    return false;
  }
  // Cleared only after resolution succeeded, so a failed lookup leaves the caller's address
  // untouched.
  address->Clear();
  return address->Add(dotted);
}

bool TZeltaRotPlatform::IP_GetHostByname(const char* name, TZeltaMemory* address) {
  if (!name || !address) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, HostName=[%p] Address=[%p]\n", static_cast<const void*>(name),
         static_cast<void*>(address));
    return false;
  }
  char dotted[INET_ADDRSTRLEN];
  int code = FirstIPv4(name, dotted);
  if (code != 0) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar GetHostByName ERRO=[%s]\n", gai_strerror(code));
    return false;
  }
  ZLOG(ZLVL_INFO, "Nome Resolvido, HostName=[%s], inet_ntoa=[%s]\n", name, dotted);
  address->Clear();
  return address->Add(dotted);
}

// poll instead of select: descriptors past FD_SETSIZE must not overflow a set.
int TZeltaRotPlatform::WaitHandle(int read1, int read2, int write, int32_t seconds, int32_t microseconds) {
  struct pollfd watched[3];
  const int descriptors[3] = {read1, read2, write};
  // Negative descriptors are left out, and the rest keep the order read1, read2, write in the poll
  // array.
  nfds_t count = 0;
  for (int i = 0; i < 3; ++i) {
    if (descriptors[i] < 0) continue;
    watched[count].fd = descriptors[i];
    watched[count].events = i < 2 ? POLLIN : POLLOUT;
    watched[count].revents = 0;
    ++count;
  }
  struct timespec limit;
  const struct timespec* limitPtr = nullptr;
  // Both negative means wait without limit; otherwise a negative part counts as zero. Example:
  // seconds 2 and microseconds 1500000 give 3500000, so 3 s and 500000000 ns.
  if (seconds >= 0 || microseconds >= 0) {
    int64_t total = static_cast<int64_t>(seconds > 0 ? seconds : 0) * 1000000 + (microseconds > 0 ? microseconds : 0);
    limit.tv_sec = static_cast<time_t>(total / 1000000);
    limit.tv_nsec = static_cast<long>((total % 1000000) * 1000);
    limitPtr = &limit;
  }
  // With every descriptor negative, count is 0 and this only sleeps until the limit.
  int ready = ppoll(watched, count, limitPtr, nullptr);
  if (ready == 0) return 0;
  if (ready < 0) {
    ZLOG(ZLVL_ERROR, "Falha na select, Error=[%s]\n", GetLastErrorMessage());
    return -1;
  }
  // The first descriptor in the order read1, read2, write that is ready is returned, even when
  // several are.
  for (nfds_t i = 0; i < count; ++i) {
    // A closed peer or an error also ends the wait on that descriptor.
    if (watched[i].revents & (watched[i].events | POLLHUP | POLLERR)) return watched[i].fd;
  }
  // Reached when poll reported only bits outside the tested mask, such as POLLNVAL for a
  // descriptor that is not open.
  ZLOG(ZLVL_ERROR, "Nenhum descritor pronto, Read1=[%d] Read2=[%d] Write=[%d]\n", read1, read2, write);
  return -1;
}
