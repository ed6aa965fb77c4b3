// Linked into the test programs: fontconfig and Pango keep their font caches
// for the life of the process, and the leak checker should not count them.
// Sphinxbase's JSGF parser drops its scanner (yylex_init) after every
// grammar it reads.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n"
         "leak:yylex_init\n";
}
