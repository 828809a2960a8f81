#pragma once
// The desktop's mail client, handed a new message to compose: `xdg-email` (xdg-utils),
// started by argument vector (never a shell), so no text of the message is read as a
// command. No recipients are given: the user picks them in the client. No Qt.

#include <string>
#include <vector>

namespace platform {

struct SystemMailMessage {
    std::string subject;                   // UTF-8
    std::string body;                      // UTF-8; empty: none
    std::vector<std::string> attachments;  // file paths
};

enum class SystemMailResult {
    Handed,        // the client took the message
    NotAvailable,  // no xdg-email on PATH
    Failed,        // it could not start or reported a failure: see *error
};

// Runs `xdg-email [--utf8 --subject S] [--body B] [--attach F]...` and waits for it; the
// subject goes with --utf8 only when there is one or a body. `exitCode` hears the client's
// exit code (3: a tool it needs is missing), -1 when it did not exit normally.
SystemMailResult SendSystemMail(const SystemMailMessage& message, std::string* error = nullptr,
                                int* exitCode = nullptr);

} // namespace platform
