// Linked into the sanitizer build of the program only. GCC 12's sanitizer run time can take a
// thread-local block of a library loaded later for one of an old glibc's, with a header it does
// not have; the leak check then reads a wild range and crashes. libjpeg's in the picture module
// does so in most runs. Without that interception the leak check works on the module's path.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
