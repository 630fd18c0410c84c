// The system's fontconfig keeps a few bytes of its parsed configuration
// unreachable for the life of the process; the sanitizer build must not
// count that against the font tests.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
