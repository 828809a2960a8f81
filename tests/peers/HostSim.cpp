/*
 * Plays the host end of a MATIP connection, driven by a folder of script files. Start loads the
 * script, opens the listener and runs an accept thread, which gives each connection its own thread
 * and Client object. A Client reads the sign-in block, answers it with a letter, then passes
 * reassembled packets to handlers that record an event line and reply with scripted actions, table
 * rows, statement envelopes, web files or an echo. The script is fixed before the threads start
 * and is read without locking, while recorded events, captured data, sockets and counters are
 * shared under one mutex. Stop ends and joins the threads.
 */
#include "peers/HostSim.h"

#include "combrel/core/Base64Coder.h"
#include "combrel/core/Encoder.h"
#include "combrel/core/Lzari.h"
#include "combrel/core/Statement.h"
#include "platform/Hex.h"
#include "platform/Text.h"
#include "terminal/ciphers/HostHandshake.h"
#include "transport/MatipCodec.h"
#include "transport/MatipVendor.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <pthread.h>
#include <cstring>
#include <random>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace hostsim {
namespace {

constexpr char kSoh = 0x01;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// Accepted in place of STX at byte 4 of an entry frame. EntryText decrypts only frames with a real
// STX, so a frame with this byte is read as plain text.
constexpr uint8_t kStxAlternate = 0x10;
// The tunnel of the terminal's browser: data packets of this id carry its frames.
constexpr uint8_t kTunnelId = 41;
constexpr size_t kTunnelHead = 133;   // SOH AA 2A 00 STX, kind, reserved, socket id, reserved
// A full chunk makes a frame of 133 + 65394 + 1 = 65528 bytes, and TunnelPacket puts three more in
// front, so the packet body reaches 65531.
constexpr size_t kMaxWebChunk = 65394; // the largest frame a host takes, less head and ETX
// Targets that do not start with this prefix are still recorded, but they run no actions and get
// the 404 reply.
constexpr char kWebPrefix[] = "/KavloServices/";
constexpr uint8_t kOpenRefused = 1; // open confirm cause for a session open the host cannot take

// Blanks and tabs are skipped wherever they stand, so "0A 1f" and "0A1F" give the same two bytes.
// Any other character or an odd number of digits fails. Empty text gives an empty string, not a
// failure, which lets a raw or vendor action carry no bytes.
std::optional<std::string> FromHex(std::string_view text)
{
    std::string out;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            continue;
        }
        int v = platform::HexDigitValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = v;
        } else {
            // `high` holds the first digit of a pair and is -1 between pairs. For "1F" it is 1
            // when F arrives, giving 1 * 16 + 15 = 31.
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt;
    }
    return out;
}

std::string ToHex(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// `ok` is taken right after opening, so an empty file counts as read. When the file cannot be
// opened the result is empty and only `ok` tells the two cases apart.
std::string ReadWhole(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trim(std::string s)
{
    // The CR is stripped because getline leaves it on lines of files that end in CR LF.
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
        s.pop_back();
    }
    size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

// Splits off the first word.
std::string Word(std::string& rest)
{
    // Trimming first keeps leading blanks from yielding an empty word. "both 7" returns "both" and
    // leaves "7"; an empty or blank `rest` returns an empty word and stays empty, which callers
    // use to detect a missing argument.
    rest = Trim(rest);
    size_t end = rest.find_first_of(" \t");
    std::string word = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : Trim(rest.substr(end));
    return word;
}

// Takes the text after the event name, as in "vendor 1F 00 01". `rest` is a copy, so the caller's
// text stays whole for its own messages. On failure `why` holds a message without file or line,
// which LoadScript puts in front.
std::optional<Action> ParseAction(std::string rest, std::string* why)
{
    Action a;
    a.verb = Word(rest);
    if (a.verb == "letter") {
        if (rest.size() != 1) {
            *why = "letter takes one character";
            return std::nullopt;
        }
        a.argument = rest;
    } else if (a.verb == "notice" || a.verb == "text" || a.verb == "reply" || a.verb == "hosttext") {
        a.argument = rest;
    } else if (a.verb == "picture") {
        a.argument = rest;
        if (rest.empty()) {
            *why = "picture takes a file name";
            return std::nullopt;
        }
    } else if (a.verb == "challenge") {
        char* end = nullptr;
        // `end` must reach the end of the text, so "5x" is refused. The limit of 255 keeps the
        // number within the byte-wide `code` field.
        const unsigned long variant = std::strtoul(rest.c_str(), &end, 10);
        if (rest.empty() || *end != '\0' || variant > 255) {
            *why = "challenge takes a variant number";
            return std::nullopt;
        }
        a.code = static_cast<uint8_t>(variant);
    } else if (a.verb == "vendor" || a.verb == "raw") {
        if (a.verb == "vendor") {
            // The code byte is split off before the remaining text is read as hex, so "vendor 1F
            // 00 01" gives code 0x1F and the two-byte argument 00 01.
            auto code = FromHex(Word(rest));
            if (!code || code->size() != 1) {
                *why = "vendor takes a code byte in hex";
                return std::nullopt;
            }
            a.code = static_cast<uint8_t>((*code)[0]);
        }
        auto bytes = FromHex(rest);
        if (!bytes) {
            *why = "not hex: " + rest;
            return std::nullopt;
        }
        // These verbs take no argument, so text after them is dropped without an error.
        a.argument = *bytes;
    } else if (a.verb != "sc" && a.verb != "so" && a.verb != "drop") {
        *why = "unknown action " + a.verb;
        return std::nullopt;
    }
    return a;
}


// The text of a file without its last line ends.
std::string WithoutLastLineEnds(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// "plain", "encrypted K", "compressed" or "both K", K 1 to 31.
std::optional<ReplyForm> ParseForm(std::string rest)
{
    ReplyForm form;
    const std::string name = Word(rest);
    // "both" sets the two flags together. A name that sets neither flag must be "plain", so an
    // empty or misspelt form is refused.
    form.encrypted = name == "encrypted" || name == "both";
    form.compressed = name == "compressed" || name == "both";
    if (!form.encrypted && !form.compressed && name != "plain") {
        return std::nullopt;
    }
    if (form.encrypted) {
        char* end = nullptr;
        const long key = std::strtol(rest.c_str(), &end, 10);
        // The key must be the whole remainder: "both 7" passes, while "both", "both 0", "both 32"
        // and "both 7x" fail.
        if (rest.empty() || *end != '\0' || key < 1 || key > 31) {
            return std::nullopt;
        }
        form.key = static_cast<int>(key);
    } else if (!rest.empty()) {
        // Without encryption a key has no use, so "plain 3" is an error instead of being ignored.
        return std::nullopt;
    }
    return form;
}

// Sets the value of the first <tag>...</tag> of `text`, or adds the element to `missing`.
void SetElement(std::string& text, const std::string& tag, const std::string& value, std::string& missing)
{
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t start = text.find(open);
    // The closing tag is searched from the opening one on, so a stray closing tag earlier in the
    // text cannot match. When the opening tag is absent, `end` is npos as well and the element
    // goes to `missing`.
    const size_t end = start == std::string::npos ? start : text.find(close, start);
    if (end != std::string::npos) {
        text.replace(start + open.size(), end - start - open.size(), value);
    } else {
        missing += open + value + close;
    }
}

// Failure envelope of a statement the table has no answer for.
const char* const kNoAnswer = "<Response><Flag>F</Flag><ErrorReason>NO ANSWER FOR THIS COMMAND</ErrorReason>"
                              "<Encryption>N</Encryption><Method>0</Method><ServiceType>ERROR</ServiceType>"
                              "<COMPRESS>N</COMPRESS></Response>";

} // namespace

// Turns a readable envelope into the form a host sends. The ServiceType value names the payload
// element; its content is compressed and encrypted as the form asks, then the Encryption, Method
// and COMPRESS elements are set to match. Returns nothing when ServiceType is absent or empty,
// when no element has that name, or when compression fails.
std::optional<std::string> EncodeResponse(std::string_view envelope, const ReplyForm& form)
{
    std::string text(envelope);
    const size_t typeStart = text.find("<ServiceType>");
    const size_t typeEnd = typeStart == std::string::npos ? typeStart : text.find("</ServiceType>", typeStart);
    // "<ServiceType>" is 13 characters long, so a closing tag exactly 13 past the start means an
    // empty name, which would make the payload tag "<>".
    if (typeEnd == std::string::npos || typeEnd == typeStart + 13) {
        return std::nullopt;
    }
    const std::string type = text.substr(typeStart + 13, typeEnd - typeStart - 13);
    const std::string open = "<" + type + ">", close = "</" + type + ">";
    const size_t start = text.find(open);
    const size_t end = start == std::string::npos ? start : text.find(close, start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::string payload = text.substr(start + open.size(), end - start - open.size());
    // Compression comes before encryption, so a receiver has to decrypt first and then decompress.
    // The compressed bytes are binary and go into the envelope as Base64.
    if (form.compressed) {
        LZARI lzari;
        const uint8_t* out = nullptr;
        size_t length = 0;
        if (!lzari.Compress(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), out, length)) {
            return std::nullopt;
        }
        payload = Base64EncodeBytes(out, length);
    }
    if (form.encrypted) {
        int length = static_cast<int>(payload.size());
        payload = Encoder().EncryptToBase64(payload.data(), length, form.key);
    }
    // The flags go into the part before the payload, so a payload's own elements stay.
    std::string head = text.substr(0, start), missing;
    SetElement(head, "Encryption", form.encrypted ? "Y" : "N", missing);
    // Method carries the key number of an encrypted payload and 0 otherwise, so "both 7" yields
    // Encryption Y, Method 7 and COMPRESS Y.
    SetElement(head, "Method", std::to_string(form.encrypted ? form.key : 0), missing);
    SetElement(head, "COMPRESS", form.compressed ? "Y" : "N", missing);
    const size_t root = head.find("<Response>");
    // Elements the envelope lacked are inserted just behind "<Response>", which is 10 characters
    // long, or at the very front when there is no such tag.
    head.insert(root == std::string::npos ? 0 : root + 10, missing);
    return head + open + payload + close + text.substr(end + close.size());
}

// Brackets each run of GBK double-byte characters with ESC SO before and ESC SI after. "A", two
// Chinese characters and "B" become A, 1B 0E, the four bytes, 1B 0F, B. Neighbouring pairs share
// one bracket, since a mark is written only when the mode changes.
std::string HostCodeChinese(std::string_view gbk)
{
    std::string out;
    bool shifted = false;
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        // A lead byte without a valid trail byte behind it, also one at the very end, is copied as
        // a single byte outside the shift.
        const bool pair = platform::IsGbkLeadByte(b) && i + 1 < gbk.size() &&
                          platform::IsGbkTrailByte(static_cast<unsigned char>(gbk[i + 1]));
        if (pair != shifted) {
            out += pair ? "\x1B\x0E" : "\x1B\x0F";
            shifted = pair;
        }
        out.push_back(gbk[i]);
        if (pair) {
            // The trail byte is consumed together with its lead. Otherwise the next round would
            // test it as a lead byte and pair it wrongly.
            out.push_back(gbk[++i]);
        }
    }
    if (shifted) {
        // Text that ends in Chinese still gets its closing mark, so the shifted mode does not run
        // on past the text.
        out += "\x1B\x0F";
    }
    return out;
}

namespace {

// Reads the statements table into the script; false with a message naming the file and line.
bool LoadStatements(const std::string& folder, const std::string& file, Script& script, std::string* error)
{
    const std::string path = folder + "/" + file;
    bool ok = false;
    std::istringstream rows(ReadWhole(path, &ok));
    if (!ok) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(rows, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // The arrow needs a blank on both sides. As the line is already trimmed, its first
        // character is not a blank, so the prefix before the arrow cannot be empty and match all
        // statements.
        const size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) {
            *error = where + "expected COMMAND-PREFIX => ENVELOPE-FILE FORM";
            return false;
        }
        std::string rest = line.substr(arrow + 4);
        const std::string envelopeFile = folder + "/" + Word(rest);
        const auto form = ParseForm(rest);
        if (!form) {
            *error = where + "FORM is plain, encrypted K, compressed or both K (K 1-31)";
            return false;
        }
        bool found = false;
        // The line ends an editor leaves at the end of the file are cut off, so they do not travel
        // in the reply frame.
        const std::string envelope = WithoutLastLineEnds(ReadWhole(envelopeFile, &found));
        if (!found) {
            *error = "cannot read " + envelopeFile;
            return false;
        }
        const auto reply = EncodeResponse(envelope, *form);
        if (!reply) {
            *error = envelopeFile + ": no ServiceType or no payload element of that name";
            return false;
        }
        // The shift marks are added to the finished envelope. An encoded payload is Base64 by then
        // and gains no marks inside, while Chinese in a plain payload does. Row order matters,
        // because the first matching prefix answers.
        script.statements.push_back({Trim(line.substr(0, arrow)), HostCodeChinese(*reply)});
    }
    return true;
}
} // namespace

// Reads host.txt line by line, then the reply table. Files named by the script are read here,
// apart from those of the web folder, so a missing one fails the load and not a later connection.
// On failure the result is empty and `error` is set.
std::optional<Script> LoadScript(const std::string& folder, std::string* error)
{
    Script script;
    bool ok = false;
    std::string path = folder + "/host.txt";
    std::string text = ReadWhole(path, &ok);
    if (!ok) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::string repliesFile = "replies.txt";
    // Tells a table named by the script from the default replies.txt. A missing default just means
    // no table, while a missing named one is an error.
    bool repliesNamed = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string rest = Trim(line);
        if (rest.empty() || rest[0] == '#') {
            continue;
        }
        std::string why;
        std::string key = Word(rest);
        if (key == "user") {
            std::string name = Word(rest);
            User user;
            user.password = Word(rest);
            // The line reads "user NAME PASSWORD busy" with the last word optional. A missing
            // password is stored as an empty one, and a second line for the same name replaces the
            // first.
            user.busy = Word(rest) == "busy";
            if (name.empty()) {
                why = "user needs a name";
            }
            script.users[name] = user;
        } else if (key == "token") {
            script.token = rest;
            if (rest.empty() || rest.size() > matip::kSignInTokenSize) {
                why = "token takes a text of 1 to 32 characters";
            }
        } else if (key == "max-connections") {
            script.maxConnections = std::strtoul(rest.c_str(), nullptr, 10);
        } else if (key == "sessions") {
            auto table = FromHex(rest);
            // An empty list also passes, since 0 is a multiple of 5, and sets an empty table.
            if (!table || table->size() % 5 != 0) {
                why = "sessions takes 5-byte entries in hex";
            } else {
                script.sessionTable = *table;
            }
        } else if (key == "open-cause") {
            // Any cause other than 0 makes the host confirm session opens with that cause and keep
            // the session closed.
            script.openCause = static_cast<uint8_t>(std::strtoul(rest.c_str(), nullptr, 10));
        } else if (key == "key" || key == "iv") {
            auto bytes = FromHex(rest);
            if (!bytes || bytes->size() != 8) {
                why = key + " takes 8 bytes in hex";
            } else {
                (key == "key" ? script.key : script.iv) = *bytes;
            }
        } else if (key == "replies") {
            repliesFile = rest;
            repliesNamed = true;
        } else if (key == "web") {
            std::string dir = Word(rest);
            char* end = nullptr;
            const unsigned long chunk = std::strtoul(rest.c_str(), &end, 10);
            if (dir.empty() || rest.empty() || *end != '\0' || chunk == 0 || chunk > kMaxWebChunk) {
                // The chunk limit keeps head, chunk and ETX within one frame, and 0 is refused
                // because OnTunnel advances through a reply by the chunk size.
                why = "web takes a folder and a chunk of 1 to " + std::to_string(kMaxWebChunk) + " bytes";
            }
            script.webFolder = dir[0] == '/' ? dir : folder + "/" + dir;
            script.webChunk = chunk;
        } else if (key == "statements") {
            // LoadStatements sets a complete message with its own file and line, so the code
            // returns directly and skips the host.txt prefix added below.
            if (!LoadStatements(folder, rest, script, error)) {
                return std::nullopt;
            }
        } else if (key == "on") {
            // The event is a single word, such as "open" or "web:PATH". It ends at the first
            // blank, so an entry that contains blanks cannot be named here; the reply table can
            // match those.
            std::string event = Word(rest);
            if (auto action = ParseAction(rest, &why)) {
                if (action->verb == "picture") {
                    bool read = false;
                    // The file name in the argument is replaced by the picture's bytes, which
                    // Trigger later sends as they are.
                    action->argument = ReadWhole(folder + "/" + action->argument, &read);
                    if (!read) {
                        why = "cannot read the picture " + rest;
                    }
                }
                script.triggers.emplace(event, *action);
            }
        } else {
            why = "unknown directive " + key;
        }
        if (!why.empty()) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
    }
    std::string tablePath = folder + "/" + repliesFile;
    std::string table = ReadWhole(tablePath, &ok);
    if (!ok && repliesNamed) {
        *error = "cannot read " + tablePath;
        return std::nullopt;
    }
    std::istringstream rows(table);
    number = 0;
    // `ok` still holds the result of opening the table, so a missing default table skips the loop.
    while (ok && std::getline(rows, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) {
            *error = tablePath + ":" + std::to_string(number) + ": expected ENTRY => FILE";
            return std::nullopt;
        }
        ReplyRow row;
        row.entry = Trim(line.substr(0, arrow));
        // A trailing star makes the row match by prefix: "AV*" answers "AVH". A lone "*" leaves an
        // empty prefix that matches all entries, so it belongs in the last row.
        if (!row.entry.empty() && row.entry.back() == '*') {
            row.entry.pop_back();
            row.prefix = true;
        }
        std::istringstream files(line.substr(arrow + 4));
        std::string name;
        // The files are the successive answers to the same entry, in the order listed, each with
        // blanks around its name allowed.
        while (std::getline(files, name, ',')) {
            const std::string file = folder + "/" + Trim(name);
            bool found = false;
            const std::string reply = ReadWhole(file, &found);
            // The name is tested as well because an empty one, as in "a.txt,,b.txt", would make
            // the path the folder itself.
            if (Trim(name).empty() || !found) {
                *error = "cannot read " + file;
                return std::nullopt;
            }
            row.replies.push_back(WithoutLastLineEnds(reply));
        }
        if (row.replies.empty()) {
            *error = tablePath + ":" + std::to_string(number) + ": expected ENTRY => FILE";
            return std::nullopt;
        }
        script.replies.push_back(std::move(row));
    }
    return script;
}

namespace {

// A random challenge the variant rule maps to `variant` (one the rule never gives: any).
std::string MakeChallenge(int variant)
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::string challenge(handshake::kChallengeSize, '\0');
    // Draws random challenges until one maps to the wanted variant. The loop is bounded because a
    // script may ask for a variant the rule does not produce; the last draw is then used, whatever
    // its variant.
    for (int tries = 0; tries < 10000; ++tries) {
        for (char& c : challenge) {
            c = static_cast<char>(random() & 0xFF);
        }
        if (handshake::ChallengeVariant(CKavloHash::Challenge(
                reinterpret_cast<const uint8_t*>(challenge.data()), handshake::kChallengeSize)) == variant) {
            break;
        }
    }
    return challenge;
}

// The answer block's first seven bytes as text, a NUL written as ".".
std::string AnswerHead(std::string_view block)
{
    std::string head(block.substr(0, 7));
    for (char& c : head) {
        if (c == '\0') {
            // The head goes into an event line, where a NUL would be awkward to compare or print.
            // The answer "AB", five NULs and more bytes reads "AB.....".
            c = '.';
        }
    }
    return head;
}

} // namespace

// State shared by the accept thread, the connection threads and the caller. The threads hold it
// through shared pointers, so it outlives the last of them.
struct HostSim::Impl : std::enable_shared_from_this<HostSim::Impl> {
    Options options;
    Script script;
    // -1 means not listening. Stop relies on this to return at once when Start failed, never ran,
    // or was already undone.
    int listener = -1;
    uint16_t port = 0;
    SSL_CTX* tls = nullptr;
    // Atomic because Accept reads it outside the mutex after a failed accept.
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> signIns;
    std::vector<HostSim::Exchange> exchanges;
    std::vector<HostSim::Exchange> verifications;
    std::vector<HostSim::DataFrame> dataFrames;
    // A finished connection leaves -1 in its slot, so Stop does not touch a descriptor number that
    // may have been given out again.
    std::vector<int> clientFds;
    // Finished threads stay in the list too; Stop joins them all.
    std::vector<std::thread> clients;
    // Connections that now hold an accepted sign-in. CheckSignIn raises it and the Client
    // destructor lowers it.
    size_t signedIn = 0;

    ~Impl()
    {
        if (tls) {
            // The context stays until the last thread has let go of this object, because
            // connection threads create their SSL objects from it.
            SSL_CTX_free(tls);
        }
    }

    void Record(std::string line)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(line));
    }

    // The reply table's answer to an entry: the first row that matches, its next reply.
    std::optional<std::string> TableReply(const std::string& text)
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < script.replies.size(); ++i) {
            const ReplyRow& row = script.replies[i];
            // rfind with position 0 tests only the start of the text, so it acts as a starts-with
            // check.
            if (row.prefix ? text.rfind(row.entry, 0) != 0 : text != row.entry)
                continue;
            // Counts the answers given by the row across all connections, starting at 0. With two
            // files the turns 0, 1, 2 and 3 pick files 0, 1, 1 and 1: the last reply repeats.
            const size_t turn = replyTurns[i]++;
            return row.replies[std::min(turn, row.replies.size() - 1)];
        }
        return std::nullopt;
    }
    std::map<size_t, size_t> replyTurns;  // row -> occurrences answered

    // One connection, used only by the thread that serves it, so its own fields need no lock; what
    // it touches in `host` and other threads change does.
    struct Client {
        Impl& host;
        int fd;
        SSL* ssl = nullptr;
        // True between an accepted session open and a close from either side. An entry that
        // arrives while it is false ends the connection.
        bool open = false;
        // Cleared by a failed read or write, by bad data and by the "drop" action. Later writes
        // then do nothing and the read loop in Run ends.
        bool alive = true;
        // Set only when this connection was added to `signedIn`, so a refused sign-in does not
        // lower the count on its way out.
        bool counted = false;
        // Copied from the script for each connection. A right variant-5 answer replaces both for
        // this connection alone.
        std::string key = host.script.key, iv = host.script.iv; // of encrypted entries
        std::string challenge = {};                              // the last one sent
        std::string verifyKey = {}; // key block of the connection's first picture

        ~Client()
        {
            if (ssl) {
                // SSL_set_fd leaves the descriptor open when the SSL object is freed, so Serve
                // still closes the socket itself.
                SSL_free(ssl);
            }
            if (counted) {
                std::lock_guard lock(host.mutex);
                --host.signedIn;
            }
        }

        bool Write(std::string_view bytes)
        {
            // A single call may take only part of the bytes, so the loop drops what was sent and
            // goes on with the rest until all is out or the connection fails.
            while (alive && !bytes.empty()) {
                ssize_t n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                                : send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    alive = false;
                    break;
                }
                bytes.remove_prefix(static_cast<size_t>(n));
            }
            return alive;
        }

        ssize_t Read(char* buf, size_t size)
        {
            ssize_t n = ssl ? SSL_read(ssl, buf, static_cast<int>(size)) : recv(fd, buf, size, 0);
            if (n <= 0) {
                // End of stream and error are treated alike: both end the connection.
                alive = false;
            }
            return n;
        }

        void Packet(uint8_t command, std::string_view body) { Write(*matip::BuildPacket(command, body)); }

        void Reply(const matip::DataPacket& entry, std::string_view frame, std::string_view text)
        {
            std::string out;
            out.push_back(kSoh);
            // The reply carries the same three address bytes, packet id and flag byte as the
            // entry. `frame` therefore needs at least four bytes, which OnEntry ensures for
            // damaged frames by passing a substitute.
            out.append(frame.substr(1, 3)); // RID, SID, DID of the entry
            out.push_back(kStx);
            out.append(text);
            out.push_back(kEtx);
            std::string body;
            body.push_back(static_cast<char>(entry.id));
            body.push_back(static_cast<char>(entry.flagByte));
            body.push_back('\0');
            body += out;
            Packet(matip::kCommandData, body);
        }

        // Runs the actions scripted for an event; true when there were any.
        bool Trigger(const std::string& event, const matip::DataPacket* entry = nullptr,
                     std::string_view frame = {})
        {
            auto [begin, end] = host.script.triggers.equal_range(event);
            // The check of `alive` ends the sequence after a "drop" or a failed write, so actions
            // behind it are neither run nor recorded.
            for (auto it = begin; it != end && alive; ++it) {
                const Action& a = it->second;
                host.Record("do " + a.verb);
                if (a.verb == "letter") {
                    Packet(matip::kVendorLetter, a.argument);
                } else if (a.verb == "notice") {
                    // The NUL is added explicitly as part of the body, since the argument itself
                    // ends without one.
                    Packet(matip::kVendorNotice, a.argument + std::string(1, '\0'));
                } else if (a.verb == "text") {
                    Packet(matip::kVendorServerText, a.argument + std::string(1, '\0'));
                } else if (a.verb == "challenge") {
                    challenge = MakeChallenge(a.code);
                    // The variant is worked out again from the bytes, because MakeChallenge may
                    // have given up on the one asked for. The event thus names the variant really
                    // sent.
                    const int variant = handshake::ChallengeVariant(CKavloHash::Challenge(
                        reinterpret_cast<const uint8_t*>(challenge.data()), handshake::kChallengeSize));
                    host.Record("challenge " + std::to_string(variant));
                    {
                        std::lock_guard lock(host.mutex);
                        // Stored before the packet goes out, so the challenge is already in the
                        // list when the terminal receives it, with an empty answer until
                        // CheckAnswer fills it.
                        host.exchanges.push_back({challenge, {}});
                    }
                    Packet(matip::kVendorChallenge, challenge);
                } else if (a.verb == "picture") {
                    std::string material(handshake::kVerificationMaterialSize, '\0');
                    std::random_device seed;
                    for (char& c : material) {
                        c = static_cast<char>(seed() & 0xFF);
                    }
                    // Later pictures carry fresh material too, but the key block of the first one
                    // stays in force for the whole connection.
                    if (verifyKey.empty()) {
                        const auto block = handshake::VerificationKeyBlock(reinterpret_cast<const uint8_t*>(material.data()));
                        verifyKey.assign(reinterpret_cast<const char*>(block.data()), block.size());
                    }
                    {
                        std::lock_guard lock(host.mutex);
                        host.verifications.push_back({material + a.argument, {}});
                    }
                    Packet(matip::kVendorVerifyCode, material + a.argument);
                } else if (a.verb == "vendor") {
                    Packet(a.code, a.argument);
                } else if (a.verb == "raw") {
                    Write(a.argument);
                } else if (a.verb == "hosttext") {
                    // A host text of the tunnel: the text from byte 5, blank-padded as a host sends it.
                    std::string text = a.argument;
                    if (text.size() < kTunnelHead)
                        text.resize(kTunnelHead, ' ');
                    // The length 5 is given because the head contains a NUL, at which a plain C
                    // string would end.
                    TunnelPacket(std::string("\x01\xAA\x2A\x00\x02", 5) + text + kEtx);
                } else if (a.verb == "reply" && entry) {
                    Reply(*entry, frame, a.argument);
                } else if (a.verb == "so") {
                    // The terminal's answer comes back as an open confirm and is recorded as
                    // "confirm"; `open` is not changed by it.
                    Write(matip::BuildSessionOpen(matip::SessionParams{}));
                } else if (a.verb == "sc") {
                    Write(matip::BuildSessionClose());
                    // The host side counts as closed at once, without waiting for an answer. An
                    // entry that arrives afterwards is recorded as "data-before-open".
                    open = false;
                } else if (a.verb == "drop") {
                    alive = false;
                }
            }
            // True even if the actions sent nothing. For entries and web requests this suppresses
            // the normal reply, so a script can leave a request unanswered.
            return begin != end;
        }

        // The entry text of a frame SOH RID SID DID STX [c1 c2] text ETX, decrypted when it is
        // sent encrypted (id 0, STX 2: the text after STX is DES-CBC over [N BE][text][xor]).
        std::optional<std::string> EntryText(const matip::DataPacket& entry)
        {
            std::string_view f = entry.frame;
            // Six bytes is the smallest frame: SOH, three address bytes, STX and ETX around an
            // empty text.
            if (f.size() < 6 || f[0] != kSoh || (f[4] != kStx && static_cast<uint8_t>(f[4]) != kStxAlternate) ||
                f.back() != kEtx) {
                return std::nullopt;
            }
            std::string body(f.substr(5, f.size() - 6));
            // Without an 8-byte key, frames of id 0 are read as plain text like the others.
            if (entry.id == 0 && f[4] == kStx && key.size() == 8) {
                if (body.empty() || body.size() % 8 != 0) {
                    return std::nullopt;
                }
                DES_cblock desKey, desIv;
                std::memcpy(desKey, key.data(), 8);
                // A fresh copy for each entry is needed because DES_ncbc_encrypt overwrites the IV
                // it is given. Each entry is thus decrypted from the connection's own IV.
                std::memcpy(desIv, iv.size() == 8 ? iv.data() : "\0\0\0\0\0\0\0\0", 8);
                DES_key_schedule schedule;
                // The unchecked call accepts any eight bytes, while the checking one would refuse
                // keys with wrong parity.
                DES_set_key_unchecked(&desKey, &schedule);
                std::string plain(body.size(), '\0');
                DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(body.data()),
                                 reinterpret_cast<unsigned char*>(plain.data()), static_cast<long>(body.size()),
                                 &schedule, &desIv, DES_DECRYPT);
                // N counts its own two bytes, the text and the check byte, so 3 means an empty
                // text. For "HI" the block starts 00 05 48 49 01: N is 5, 48 xor 49 is 01, and
                // substr(2, 2) gives the text. Bytes from N on are padding and ignored.
                size_t n = (static_cast<uint8_t>(plain[0]) << 8) | static_cast<uint8_t>(plain[1]);
                if (n < 3 || n > plain.size()) {
                    return std::nullopt;
                }
                uint8_t check = 0;
                for (size_t i = 2; i + 1 < n; ++i) {
                    check ^= static_cast<uint8_t>(plain[i]);
                }
                if (check != static_cast<uint8_t>(plain[n - 1])) {
                    return std::nullopt;
                }
                body = plain.substr(2, n - 3);
            }
            // Two cursor bytes (row 0x20-0x37, column 0x20-0x6F) lead a typed entry; a raw
            // entry has none and is taken whole.
            if (body.size() >= 2) {
                const auto row = static_cast<uint8_t>(body[0]);
                const auto col = static_cast<uint8_t>(body[1]);
                // The bytes 25 21 in front of "AB" are dropped and "AB" is left. A text that
                // starts with "<" is kept whole, because 0x3C lies above the last row value 0x37.
                if (row >= 0x20 && row <= 0x37 && col >= 0x20 && col <= 0x6F) {
                    return body.substr(2);
                }
            }
            return body;
        }

        void TunnelPacket(const std::string& frame)
        {
            std::string body;
            body.push_back(static_cast<char>(kTunnelId));
            body.push_back('\0');
            body.push_back('\0');
            Packet(matip::kCommandData, body + frame);
        }

        // A request of the terminal's tunnel: "web METHOD PATH" recorded, the web folder's
        // file for PATH (an HTTP reply as it is stored, 404 when there is none) sent back in
        // frames of the chunk size, or the actions of "on web:PATH" instead.
        void OnTunnel(std::string_view f)
        {
            // The head must be complete and followed by at least the ETX, so the fixed offsets
            // used below exist.
            if (f.size() < kTunnelHead + 1 || f[0] != kSoh || f[4] != kStx || f.back() != kEtx) {
                host.Record("bad-web " + ToHex(f.substr(0, 16)));
                return;
            }
            // Copied into the head of each reply frame, so the answer names the socket the request
            // came from.
            const std::string id(f.substr(10, 2));
            std::string line(f.substr(kTunnelHead, f.size() - kTunnelHead - 1));
            line = line.substr(0, line.find("\r\n"));
            // The two initialisers run in order, so the method is taken off the line before the
            // target.
            const std::string method = Word(line), target = Word(line);
            const bool ours = target.rfind(kWebPrefix, 0) == 0;
            // sizeof counts the closing NUL, so one is taken off to get the 15 characters of the
            // prefix. "/KavloServices/a.htm?x=1" is recorded as "a.htm?x=1", while the path used
            // for events and files is "a.htm".
            const std::string asked = ours ? target.substr(sizeof kWebPrefix - 1) : target;
            const std::string path = asked.substr(0, asked.find('?'));
            host.Record("web " + method + " " + asked);
            if (ours && Trigger("web:" + path)) {
                return;
            }
            bool found = false;
            std::string reply;
            // A path with ".." anywhere in it is not looked up and gets the 404, as does a request
            // when the script names no web folder.
            if (ours && !path.empty() && path.find("..") == std::string::npos && !host.script.webFolder.empty()) {
                reply = ReadWhole(host.script.webFolder + "/" + path, &found);
            }
            if (!found) {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            // A chunk size of 0 means the script set none, and the largest one is used.
            const size_t chunk = host.script.webChunk ? host.script.webChunk : kMaxWebChunk;
            std::string head(kTunnelHead, '\0');
            head.replace(0, 5, "\x01\xAA\x2A\x00\x02", 5);
            head.replace(10, 2, id);
            // With a chunk of 1000 a reply of 2500 bytes goes out as 1000, 1000 and 500, each with
            // the full head and its own ETX. An empty stored file sends no frame.
            for (size_t at = 0; at < reply.size() && alive; at += chunk) {
                TunnelPacket(head + reply.substr(at, chunk) + kEtx);
            }
        }

        void OnEntry(const matip::Packet& p)
        {
            auto entry = matip::ParseData(p);
            if (!open || !entry) {
                host.Record(open ? "bad-data" : "data-before-open");
                // Data that cannot be parsed, or that comes before the session is open, ends the
                // connection without a reply.
                alive = false;
                return;
            }
            {
                std::lock_guard lock(host.mutex);
                // Stored before the text is decoded, so tunnel frames and damaged entries are
                // captured as well. Only the upper four bits of the flag byte are kept: 0x40 is
                // stored as 4.
                host.dataFrames.push_back(
                    {entry->id, static_cast<uint8_t>(entry->flagByte >> 4), std::string(entry->frame)});
            }
            if (entry->id == kTunnelId) {
                OnTunnel(entry->frame);
                return;
            }
            auto text = EntryText(*entry);
            if (!text) {
                host.Record("bad-entry " + ToHex(entry->frame));
                // A frame too short to hold address bytes is replaced by one with zero addresses,
                // because Reply copies bytes 1 to 3.
                Reply(*entry, entry->frame.size() >= 4 ? entry->frame : std::string_view("\x01\0\0\0", 4),
                      "INVALID ENTRY");
                return;
            }
            host.Record("entry " + *text);
            // Scripted actions come first, then statements, then the reply table. An "on entry:"
            // line therefore overrides both, and what none of them handles is echoed back.
            if (Trigger("entry:" + *text, &*entry, entry->frame)) {
                return;
            }
            if (text->rfind("<Statement>", 0) == 0) {
                AnswerStatement(*entry, *text);
                return;
            }
            const std::optional<std::string> reply = host.TableReply(*text);
            Reply(*entry, entry->frame, reply ? *reply : *text);
        }

        // A statement read as a host reads it (the key from its id), answered from the table.
        void AnswerStatement(const matip::DataPacket& entry, std::string text)
        {
            // A statement longer than a screen row comes as the rows it was typed on, CR LF
            // between them; the host reads it as one line.
            std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
            std::string id, scrambled, command;
            if (combrel::ParseStatement(text, id, scrambled)) {
                command = combrel::DecryptStatementCommand(id, scrambled);
            }
            // `command` is empty both when the text does not parse as a statement and when
            // decryption yields nothing, so one check covers both.
            if (command.empty()) {
                host.Record("bad-statement");
                Reply(entry, entry.frame, "INVALID STATEMENT");
                return;
            }
            host.Record("statement " + command);
            // The time part changes from one statement to the next, so it is cut off before
            // matching. A command without it is used whole, as find then returns npos.
            const std::string bare = command.substr(0, command.find("||TIME="));
            for (const StatementReply& row : host.script.statements) {
                // The first matching row wins, so a longer prefix has to stand above a shorter one
                // that also matches.
                if (bare.rfind(row.prefix, 0) == 0) {
                    Reply(entry, entry.frame, row.reply);
                    return;
                }
            }
            Reply(entry, entry.frame, kNoAnswer);
        }

        void OnPacket(const matip::Packet& p)
        {
            if (!p.IsControl()) {
                OnEntry(p);
                return;
            }
            switch (p.command) {
            case matip::kCommandSessionOpen: {
                auto params = matip::ParseSessionOpen(p);
                // A host takes only the assigned presentations and the three MPX forms.
                if (!params || params->styp != matip::kStypConversational || params->mpx > matip::kMpxSingleAscu ||
                    params->pres < matip::kPresP1024B || params->pres > matip::kPres3270) {
                    host.Record("bad-open " + ToHex(p.bytes));
                    // A refused open leaves `open` as it was, so an already open session stays
                    // usable.
                    Write(matip::BuildOpenConfirm(kOpenRefused));
                    return;
                }
                host.Record((open ? "reopen " : "open ") + ToHex(p.bytes));
                Write(matip::BuildOpenConfirm(host.script.openCause, host.script.sessionTable));
                // Also applies to a repeated open: with a nonzero scripted cause the session is
                // closed afterwards.
                open = host.script.openCause == 0;
                if (open) {
                    // Runs after the confirm has been written, so the terminal sees the confirm
                    // before anything the actions send.
                    Trigger("open");
                }
                return;
            }
            case matip::kCommandOpenConfirm:
                host.Record("confirm " + ToHex(p.body));
                return;
            case matip::kCommandSessionClose:
                host.Record("close");
                open = false;
                return;
            case matip::kVendorKeepAlive:
                host.Record("keepalive");
                Trigger("keepalive");
                return;
            case matip::kVendorNews:
                host.Record("news " + ToHex(p.body));
                Trigger("news");
                return;
            case matip::kVendorHash:
                host.Record("hash " + std::to_string(p.body.size()));
                // The answer is checked before the scripted actions run, because a "challenge"
                // action on this event would replace the challenge it answers.
                CheckAnswer(p.body);
                Trigger("hash");
                return;
            case matip::kVendorImageIdentify:
                host.Record("image " + std::to_string(p.body.size()));
                // As with "hash", this goes first: a "picture" action on this event adds a new
                // record, and the answer belongs to the earlier one.
                CheckCode(p.body);
                Trigger("image");
                return;
            default:
                // Only the first two bytes are recorded, and the connection goes on.
                host.Record("unknown " + ToHex(p.bytes.substr(0, 2)));
            }
        }

        // Checks an answer to the last challenge: "answer V ok HEAD" (HEAD the block's first seven
        // bytes) or "answer V wrong". A right variant-5 answer sets the key and IV of the
        // encrypted entries that follow.
        void CheckAnswer(std::string_view block)
        {
            if (challenge.size() != handshake::kChallengeSize || block.size() != handshake::kAnswerBlockSize) {
                host.Record("answer without challenge");
                return;
            }
            {
                std::lock_guard lock(host.mutex);
                // Only the first answer to a challenge is stored. Repeated ones are still checked
                // and recorded as events.
                if (!host.exchanges.empty() && host.exchanges.back().answer.empty()) {
                    host.exchanges.back().answer = block;
                }
            }
            const CKavloHash::Challenge c(reinterpret_cast<const uint8_t*>(challenge.data()), handshake::kChallengeSize);
            const int variant = handshake::ChallengeVariant(c);
            uint8_t expected[handshake::kChallengeSize] = {};
            const auto* answer = reinterpret_cast<const uint8_t*>(block.data()) + handshake::kAnswerOffset;
            bool ok = handshake::VariantAnswer(variant, c, CKavloHash::Answer(expected, handshake::kChallengeSize));
            // A variant-5 answer leads with the random bytes of the session key.
            const size_t from = variant == handshake::kSessionKeyVariant ? handshake::kRandomSize : 0;
            ok = ok && std::memcmp(expected + from, answer + from, handshake::kChallengeSize - from) == 0;
            host.Record("answer " + std::to_string(variant) + (ok ? " ok " + AnswerHead(block) : " wrong"));
            if (ok && variant == handshake::kSessionKeyVariant) {
                uint8_t k[8], v[8];
                // The key and IV come from the challenge together with the received answer, whose
                // random part only the terminal's block supplies. They apply from the next entry
                // on.
                handshake::DeriveSessionKey(c, answer, k, v);
                key.assign(reinterpret_cast<char*>(k), 8);
                iv.assign(reinterpret_cast<char*>(v), 8);
            }
        }

        // Reads a verification answer under the connection's key block: "code TEXT", TEXT up to
        // the block's NUL.
        void CheckCode(std::string_view block)
        {
            {
                std::lock_guard lock(host.mutex);
                auto& list = host.verifications;
                // An answer with no open record gets one of its own with the sent part left empty,
                // so answers that nobody asked for show up in Verifications too.
                if (!list.empty() && list.back().answer.empty()) {
                    list.back().answer = block;
                } else {
                    list.push_back({{}, std::string(block)});
                }
            }
            // The key block is 14 bytes, two halves of 7, and stays empty until the first picture
            // is sent. The size check on the block also covers the 8 bytes copied below.
            if (verifyKey.size() != 14 || block.size() != handshake::kAnswerBlockSize) {
                host.Record("code without picture");
                return;
            }
            DES_cblock text;
            std::memcpy(text, block.data() + handshake::kAnswerOffset, 8);
            // Undoes two DES encryptions made with the first half and then the second, so the
            // second half (offset 7) is removed first and the first half (offset 0) last.
            // SpreadKey widens seven bytes to an eight-byte DES key.
            for (int half = 1; half >= 0; --half) {
                // This local hides the connection's `key`, which stays as it is for encrypted
                // entries.
                DES_cblock key;
                CDESHash::SpreadKey(reinterpret_cast<const uint8_t*>(verifyKey.data()) + 7 * half, key);
                DES_key_schedule schedule;
                DES_set_key_unchecked(&key, &schedule);
                DES_ecb_encrypt(&text, &text, &schedule, DES_DECRYPT);
            }
            // strnlen stops at 8 because a code that fills the whole block has no closing NUL.
            host.Record("code " + std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), 8)));
        }

        // The letter that answers a sign-in block.
        char CheckSignIn(const matip::SignIn& in)
        {
            const Script& s = host.script;
            if (!s.token.empty() && in.token != s.token) {
                return 'A';
            }
            if (!s.users.empty()) {
                auto user = s.users.find(in.user);
                if (user == s.users.end()) {
                    return '8';
                }
                if (user->second.password != in.password) {
                    return 'A';
                }
                if (user->second.busy) {
                    return '9';
                }
            }
            // Held over the comparison and the increment, so two connections signing in together
            // cannot both take the last place.
            std::lock_guard lock(host.mutex);
            // A limit of 0 means no limit.
            if (s.maxConnections && host.signedIn >= s.maxConnections) {
                return 'L';
            }
            ++host.signedIn;
            counted = true;
            return '6';
        }

        void Run()
        {
            if (host.tls) {
                ssl = SSL_new(host.tls);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) != 1) {
                    // Clears the thread's OpenSSL error queue of what the failed handshake left
                    // behind.
                    ERR_clear_error();
                    host.Record("tls-failed");
                    return;
                }
            }
            std::string block;
            char buf[65536];
            // The block may arrive in pieces. Each read asks only for the bytes still missing, so
            // packets sent right behind the block stay in the socket for the main loop.
            while (block.size() < matip::kSignInSize) {
                ssize_t n = Read(buf, matip::kSignInSize - block.size());
                if (n <= 0) {
                    host.Record("gone-before-signin");
                    return;
                }
                block.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(host.mutex);
                // The raw block is kept before parsing, so blocks that turn out bad or refused are
                // captured too.
                host.signIns.push_back(block);
            }
            auto in = matip::ParseSignInBlock(block);
            if (!in) {
                host.Record("bad-signin");
                Packet(matip::kVendorLetter, "?");
                return;
            }
            char letter = CheckSignIn(*in);
            host.Record("signin " + in->user + " " + letter);
            Packet(matip::kVendorLetter, std::string(1, letter));
            // '6' is the only letter that lets the connection go on; after any other the function
            // returns and Serve closes the socket.
            if (letter != '6') {
                return;
            }
            Trigger("signin");
            matip::Reassembler reassembler;
            while (alive) {
                ssize_t n = Read(buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                // One read may hold several packets or only part of one. The reassembler keeps the
                // remainder and calls back for each complete packet.
                auto result = reassembler.Feed(std::string_view(buf, static_cast<size_t>(n)),
                                               [&](const matip::Packet& p) {
                                                   // Once an action or bad data has ended the
                                                   // connection, the remaining packets of the same read
                                                   // are passed over.
                                                   if (alive) {
                                                       OnPacket(p);
                                                   }
                                               });
                if (result == matip::Reassembler::Result::Malformed) {
                    host.Record("malformed");
                    break;
                }
            }
            host.Record("gone");
        }
    };

    void Serve(int fd)
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // SSL_write goes through a plain socket write without MSG_NOSIGNAL, so writing to a peer
        // that has gone would raise SIGPIPE and end the process. With the signal blocked in this
        // thread the call just fails.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        {
            // The inner scope destroys the Client, and with it the SSL object and its sign-in
            // place, before the lock is taken below. The destructor locks the same mutex, so it
            // must not run while this function holds it.
            Client client{*this, fd};
            client.Run();
            if (client.ssl) {
                SSL_shutdown(client.ssl);
            }
        }
        // Marking the slot and closing happen under one lock. Otherwise Stop could shut down a
        // descriptor number already reused for another socket.
        std::lock_guard lock(mutex);
        shutdown(fd, SHUT_RDWR);
        for (int& f : clientFds) {
            if (f == fd) {
                f = -1;
            }
        }
        close(fd);
    }

    void Accept()
    {
        for (;;) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Stop sets the flag before it shuts the listener down, so the failure that wakes
                // this call is recognised as the end.
                if (stopping) {
                    return;
                }
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return;
            }
            int on = 1;
            // Sends small packets at once instead of holding them back to be joined with later
            // ones.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard lock(mutex);
            // Catches a connection accepted while Stop was beginning, which is closed without
            // starting a thread.
            if (stopping) {
                close(fd);
                return;
            }
            clientFds.push_back(fd);
            auto self = shared_from_this();
            clients.emplace_back([self, fd] { self->Serve(fd); });
        }
    }
};

HostSim::HostSim(Options options) : m_impl(std::make_shared<Impl>())
{
    m_impl->options = std::move(options);
}

HostSim::~HostSim()
{
    Stop();
}

// Returns false with a message in `error` if the script, the certificate, the address or the port
// cannot be used. The accept thread starts last, so until then nothing else reads this state.
bool HostSim::Start(std::string* error)
{
    Impl& h = *m_impl;
    // Without a folder the script keeps its default values.
    if (!h.options.scriptFolder.empty()) {
        auto script = LoadScript(h.options.scriptFolder, error);
        if (!script) {
            return false;
        }
        h.script = *script;
    }
    if (!h.options.tlsCert.empty()) {
        h.tls = SSL_CTX_new(TLS_server_method());
        if (!h.tls || SSL_CTX_use_certificate_chain_file(h.tls, h.options.tlsCert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(h.tls, h.options.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1) {
            *error = "cannot load the TLS certificate or key";
            ERR_clear_error();
            return false;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(h.options.port);
    if (inet_pton(AF_INET, h.options.address.c_str(), &addr.sin_addr) != 1) {
        *error = "not an IPv4 address: " + h.options.address;
        return false;
    }
    h.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(h.listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (h.listener < 0 || bind(h.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(h.listener, 16) != 0) {
        *error = "cannot listen on " + h.options.address + ":" + std::to_string(h.options.port) + ": " +
                 std::strerror(errno);
        if (h.listener >= 0) {
            close(h.listener);
            // Back to -1, so a later Stop does not take the failed start for a running listener.
            h.listener = -1;
        }
        return false;
    }
    socklen_t len = sizeof addr;
    // Asks the socket for its real port, since with port 0 in the options the system picks a free
    // one.
    getsockname(h.listener, reinterpret_cast<sockaddr*>(&addr), &len);
    h.port = ntohs(addr.sin_port);
    h.acceptor = std::thread([impl = m_impl] { impl->Accept(); });
    return true;
}

// Can be called more than once, and the destructor calls it too. The order matters: the accept
// thread is joined first, so no new client can appear while the existing ones are being ended.
void HostSim::Stop()
{
    Impl& h = *m_impl;
    if (h.listener < 0) {
        return;
    }
    h.stopping = true;
    // Wakes the accept thread out of its blocking call; the descriptor is closed only after that
    // thread has ended.
    shutdown(h.listener, SHUT_RDWR);
    if (h.acceptor.joinable()) {
        h.acceptor.join();
    }
    close(h.listener);
    h.listener = -1;
    std::vector<std::thread> clients;
    {
        std::lock_guard lock(h.mutex);
        for (int fd : h.clientFds) {
            if (fd >= 0) {
                // Shutting a socket down makes the blocked read of its thread return, which ends
                // that connection. Closing is left to the thread itself.
                shutdown(fd, SHUT_RDWR);
            }
        }
        clients.swap(h.clients);
    }
    // Joined without the mutex, because each thread needs it to record its last events and close
    // its socket.
    for (std::thread& t : clients) {
        t.join();
    }
}

// The port really bound, and 0 until Start has succeeded.
uint16_t HostSim::Port() const
{
    return m_impl->port;
}

// Returns a copy made under the lock, so a caller can poll while connections are still adding
// lines. Lines of parallel connections are mixed in the order they were recorded.
std::vector<std::string> HostSim::Events() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->events;
}

std::vector<HostSim::DataFrame> HostSim::DataFrames() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->dataFrames;
}

std::vector<std::string> HostSim::SignInBlocks() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->signIns;
}

} // namespace hostsim

namespace hostsim {

// One record for each challenge sent, in sending order. An empty answer means none has been stored
// for it.
std::vector<HostSim::Exchange> HostSim::Challenges() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->exchanges;
}

std::vector<HostSim::Exchange> HostSim::Verifications() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->verifications;
}

} // namespace hostsim
