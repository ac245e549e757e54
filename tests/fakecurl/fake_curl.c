/* A library named libcurl.so.4 that holds none of libcurl's functions: a test puts its folder first
   on LD_LIBRARY_PATH to see a program meet an unusable HTTP library. */
int tokora_fake_curl_marker(void) { return 0; }
