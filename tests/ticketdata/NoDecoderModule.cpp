// A library in the decoder's place that exports something else.
extern "C" const char* RTDecodeOld(const char*, const char*)
{
    return "";
}
