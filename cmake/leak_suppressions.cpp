// Linked into the test programs: fontconfig and Pango keep their font caches
// for the life of the process, and the leak checker should not count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}
