// A second process for the store tests:
//   MailStoreTool write FILE NAME:LENGTH...  writes a compound file with libgsf's own writer,
//                                            one stream of LENGTH bytes 'A' per NAME
//   MailStoreTool hold FOLDER READY          opens the address book in FOLDER and holds it,
//                                            touching READY, until it is ended by a signal
#include "mail/core/ContactStore.h"

#include <gsf/gsf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int Write(int argc, char** argv)
{
    gsf_init();
    GError* error = nullptr;
    GsfOutput* file = gsf_output_stdio_new(argv[2], &error);
    if (!file) {
        return 2;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    for (int i = 3; i < argc; ++i) {
        const std::string entry = argv[i];
        const size_t colon = entry.find(':');
        const std::string name = entry.substr(0, colon);
        const std::string bytes(std::stoul(entry.substr(colon + 1)), 'A');
        GsfOutput* stream = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        gsf_output_close(stream);
        g_object_unref(stream);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(file);
    return 0;
}

int Hold(char** argv)
{
    std::filesystem::current_path(argv[2]);
    mail::ContactStore store;
    if (!store.Open({})) {
        return 3;
    }
    std::FILE* ready = std::fopen(argv[3], "w");
    if (ready) {
        std::fclose(ready);
    }
    for (;;) {
        pause();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0) {
        return Write(argc, argv);
    }
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
        return Hold(argv);
    }
    std::fprintf(stderr, "usage: MailStoreTool write FILE NAME:LENGTH... | hold FOLDER READY\n");
    return 2;
}
