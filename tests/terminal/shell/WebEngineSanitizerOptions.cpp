// The sanitized build's options for the one test program that starts the browser engine.
// The engine's library is built without the sanitizer and is no code of ours:
// - it frees some of its own objects through a pointer whose static type has another size,
//   which AddressSanitizer reports as a new/delete type mismatch inside the engine on every
//   page: only that check is off;
// - at exit it leaves allocations of its own threads and of the font library it drives: leaks
//   whose stacks lie in those two libraries are not reported. Leaks anywhere else still are.
// Both hold for this program only; every other program runs with every check.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
