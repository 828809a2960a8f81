#pragma once
// The reservation host as the tests and the run command meet it: listens on TCP (optionally
// TLS), checks the sign-in block, confirms sessions, answers entries (a typed one leads with
// two cursor bytes, a raw one is taken whole) from a reply table (else echoes them), decrypts
// encrypted entries, reads the printing program's statements as a host does (recorded as
// "statement COMMAND") and answers them with Response envelopes, and plays scripted events.
// One thread accepts; each client has a thread of its own.
//
// Script folder: "host.txt" with one directive per line ("#" starts a comment):
//   user NAME PASSWORD [busy]   accepted sign-ins (none listed: anyone); busy answers "9"
//   max-connections N           one more answers "L"
//   token TEXT                  a sign-in must carry TEXT as its token (bytes 93-124), else "A"
//   sessions HEX                the session table of the confirmation (5-byte entries)
//   open-cause N                nonzero refuses the session open
//   key HEX / iv HEX            DES key and IV of encrypted entries
//   replies FILE                reply table (default "replies.txt" when present):
//                               lines "ENTRY => FILE", FILE holding the reply text
//   web DIR CHUNK               the tunnel's web service (id 41): a request for
//                               /KavloServices/PATH is recorded as "web METHOD PATH" and
//                               answered with the file DIR/PATH (an HTTP reply as stored; 404
//                               without one) in frames of CHUNK data bytes
//   statements FILE             answers to the printing program's statements: lines
//                               "COMMAND-PREFIX => ENVELOPE-FILE FORM", FORM one of plain,
//                               encrypted K, compressed, both K (K the key number, 1-31);
//                               the first row whose prefix starts the command (up to
//                               "||TIME=") answers, else a failure envelope
//                               ("ENTRY* => FILE" any entry beginning with ENTRY; "=> FILE,
//                               FILE, ..." successive occurrences in turn, the last repeating)
//   on EVENT ACTION [ARGS]      EVENT: signin, open, news, hash, image, keepalive, entry:TEXT
//                               ACTION: letter C | notice TEXT | text TEXT | vendor XX HEX |
//                               reply TEXT | raw HEX | so (reopen the session) | sc | drop |
//                               challenge V (a client-version challenge of variant V) |
//                               picture FILE (a verification packet with that bitmap file) |
//                               hosttext TEXT (a host text frame of the tunnel; event web:PATH)
// An answer to a challenge is checked ("answer V ok HEAD" or "answer V wrong"); a right one
// of variant 5 sets the key and IV of the entries that follow. A verification answer is read
// under the key block of the connection's first picture ("code TEXT").

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

struct Action {
    std::string verb;
    std::string argument; // text, or bytes already decoded from hex
    uint8_t code = 0;     // vendor code
};

struct User {
    std::string password;
    bool busy = false;
};

// How a host sends a Response envelope's payload.
struct ReplyForm {
    bool encrypted = false;
    bool compressed = false;
    int key = 0; // key number of an encrypted payload
};

// The envelope as a host sends it in `form`: Encryption, Method and COMPRESS set (each put
// right after "<Response>" when missing), the payload element (the one ServiceType names)
// compressed and Base64-coded, then encrypted, as the form says. nullopt when the envelope
// names no ServiceType or has no such element.
std::optional<std::string> EncodeResponse(std::string_view envelope, const ReplyForm& form);
// Chinese as a host codes it: each run of double-byte GBK characters between ESC SO and ESC SI.
std::string HostCodeChinese(std::string_view gbk);

struct StatementReply {
    std::string prefix;
    std::string reply; // the envelope in its form, Chinese host-coded
};

// A row of the reply table: the entry it answers (with `prefix`, every entry that begins
// with it) and the replies to its occurrences in turn, the last one repeating.
struct ReplyRow {
    std::string entry;
    bool prefix = false;
    std::vector<std::string> replies;
};

struct Script {
    std::map<std::string, User> users;
    size_t maxConnections = 0; // 0: no limit
    std::string token;         // empty: no token asked for
    std::string sessionTable = std::string("\x00\x00\x00\x01\x01", 5);
    uint8_t openCause = 0;
    std::string key, iv;
    std::vector<ReplyRow> replies;                           // in file order, the first that matches answers
    std::vector<StatementReply> statements;                  // in file order
    std::multimap<std::string, Action> triggers;             // event -> actions, in order
    std::string webFolder;                                   // the tunnel's replies
    size_t webChunk = 0;
};

// Reads a script folder; nullopt with a message naming the file and line.
std::optional<Script> LoadScript(const std::string& folder, std::string* error);

struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;
    std::string scriptFolder; // empty: accept anyone, one session, echo entries
    std::string tlsCert, tlsKey;
};

class HostSim {
public:
    explicit HostSim(Options options);
    ~HostSim();
    HostSim(const HostSim&) = delete;
    HostSim& operator=(const HostSim&) = delete;

    bool Start(std::string* error);
    void Stop();
    uint16_t Port() const;

    // What the host saw and did, one line per event ("signin AGENT 6", "open 01 FE 00 11 ...",
    // "confirm 00", "entry DA", "keepalive", "news 01 1B 00", "close", ...), in order.
    std::vector<std::string> Events() const;
    std::vector<std::string> SignInBlocks() const;
    // Each data packet of an open session as it came: the session id, the flag (high nibble
    // of the flag byte) and the frame.
    struct DataFrame {
        uint8_t id = 0;
        uint8_t flag = 0;
        std::string frame;
    };
    std::vector<DataFrame> DataFrames() const;
    // Each challenge sent, with the answer block that came back (empty until one did).
    struct Exchange {
        std::string challenge, answer;
    };
    std::vector<Exchange> Challenges() const;
    // Each picture packet sent (its 32 key bytes and the picture), with the answer that came
    // back; an answer to no picture of this host has an empty question.
    std::vector<Exchange> Verifications() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace hostsim
