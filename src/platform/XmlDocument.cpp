/*
 * Keeps an XML document as a libxml2 tree and converts names and texts between the GBK of the
 * callers and the UTF-8 of the library. LoadFile and both LoadText overloads choose an encoding
 * and meet in Parse, which replaces the tree; Create builds one from nothing. The queries hand out
 * XmlElement values that point straight into the tree, so handles taken earlier must not be used
 * once a load, Create or the destructor has freed it. Serialise, SerialiseRoot and Transform read
 * the tree and produce bytes. Loading and Transform leave the reason of a failure in m_error.
 */
#include "platform/XmlDocument.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

xmlNodePtr Node(void* node) { return static_cast<xmlNodePtr>(node); }
// The pointer borrows the string's buffer. A temporary, as in X(GbkToUtf8(name)), lives until the
// end of the full expression, so it may feed a call but must not be stored.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// The unsigned char parameter matters: std::tolower is undefined for the negative values that
// bytes above 0x7F would give as plain char.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The encoding named in the declaration at the start of `bytes`, or "".
std::string DeclaredEncoding(std::string_view bytes)
{
    // The declaration counts only at the very first byte; after a leading blank or byte order mark
    // the result is "".
    if (bytes.substr(0, 5) != "<?xml") {
        return {};
    }
    size_t end = bytes.find("?>");
    std::string_view decl = bytes.substr(0, end);
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) {
        return {};
    }
    at = decl.find_first_of("\"'", at);
    if (at == std::string_view::npos) {
        return {};
    }
    // The closing quote must be the same character as the opening one. For encoding="gb2312", at
    // is the opening quote and close the matching one, 7 further on, so the length close - at - 1
    // is 6.
    size_t close = decl.find(decl[at], at + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return std::string(decl.substr(at + 1, close - at - 1));
}

// gb2312 documents carry GBK characters in practice: read them, and GBK's aliases, as GBK.
const char* EncodingOverride(std::string_view bytes)
{
    // Lower case on both sides, so a declared "GB2312" matches too.
    const std::string declared = Lower(DeclaredEncoding(bytes));
    if (declared == "gb2312" || declared == "gb_2312-80" || declared == "gbk" || declared == "cp936" ||
        declared == "x-gbk" || declared == "ms936" || declared == "windows-936") {
        return "GBK";
    }
    // Null leaves the choice to libxml2, which goes by the byte order mark, the declaration or the
    // UTF-8 default.
    return nullptr;
}

// Converts without freeing: callers that got an allocated string from libxml2 free it themselves
// afterwards. Null, such as a missing attribute, becomes "".
std::string FromXml(const xmlChar* utf8)
{
    return utf8 ? Utf8ToGbk(reinterpret_cast<const char*>(utf8)) : std::string();
}

// Walks node and its following siblings, taking each match before going into its children, which
// gives document order. A match does not end the descent, so elements of the same name nested in
// each other are all found. For an element with a bound prefix, n->name holds only the local part.
void Collect(xmlNodePtr node, const std::string& name, std::vector<XmlElement>& out,
             XmlElement (*make)(xmlNodePtr))
{
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            if (name == reinterpret_cast<const char*>(n->name)) {
                out.push_back(make(n));
            }
            Collect(n->children, name, out, make);
        }
    }
}

// The input layer reports bytes that are not of the encoding to the thread's error handler,
// which prints them; the loader says why in Error() instead. Libxml2 keeps these handlers
// per thread, so the quiet one is set for one parse only.
class QuietParse {
public:
    // Saves the thread's handler and its context before the body replaces them.
    QuietParse() : m_saved(xmlStructuredError), m_savedContext(xmlStructuredErrorContext)
    {
        // The auto parameter lets the lambda convert to the handler type whether or not the
        // library passes the error as const.
        xmlSetStructuredErrorFunc(nullptr, [](void*, auto) {});
    }
    // Runs on each return path of Parse, so a failed parse restores the handler as well.
    ~QuietParse() { xmlSetStructuredErrorFunc(m_savedContext, m_saved); }
    QuietParse(const QuietParse&) = delete;
    QuietParse& operator=(const QuietParse&) = delete;

private:
    xmlStructuredErrorFunc m_saved;
    void* m_savedContext;
};

// Only real text nodes qualify: a CDATA section of blanks is kept. A text node with empty content
// counts as blank, because the loop finds nothing against it.
bool IsBlankText(xmlNodePtr node)
{
    if (node->type != XML_TEXT_NODE || !node->content) {
        return false;
    }
    for (const xmlChar* c = node->content; *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') {
            return false;
        }
    }
    return true;
}

} // namespace

bool XmlElement::IsElement() const
{
    return m_node && Node(m_node)->type == XML_ELEMENT_NODE;
}

std::string XmlElement::Name() const
{
    if (!m_node) {
        return {};
    }
    // libxml2 stores plain "text" and "comment" as the names of such nodes and no name for CDATA,
    // so the DOM spellings are supplied here.
    switch (Node(m_node)->type) {
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    default:
        // Also reached for attribute handles from XPath: libxml2's attribute struct starts with
        // the same fields as a node, so type and name can be read through the cast.
        return FromXml(Node(m_node)->name);
    }
}

std::string XmlElement::Text() const
{
    if (!m_node) {
        return {};
    }
    // The library returns a fresh copy that the caller owns, so it is freed once converted.
    // xmlFree accepts null.
    xmlChar* content = xmlNodeGetContent(Node(m_node));
    std::string text = FromXml(content);
    xmlFree(content);
    return text;
}

// The old children are freed, so handles to them must not be used after this call.
void XmlElement::SetText(std::string_view gbk)
{
    if (!m_node) {
        return;
    }
    // Remove the content, then add the text as a literal (no entity parsing of "&").
    xmlNodeSetContent(Node(m_node), nullptr);
    const std::string utf8 = GbkToUtf8(gbk);
    // With an empty text no text node is added and the element stays empty. The length passed is
    // in UTF-8 bytes, not characters: one Chinese character of two GBK bytes usually counts as 3.
    if (!utf8.empty()) {
        xmlNodeAddContentLen(Node(m_node), X(utf8), static_cast<int>(utf8.size()));
    }
}

// Tells a missing attribute from an empty one, which Attribute cannot, as it returns "" for both.
bool XmlElement::HasAttribute(std::string_view name) const
{
    return m_node && xmlHasProp(Node(m_node), X(GbkToUtf8(name))) != nullptr;
}

std::string XmlElement::Attribute(std::string_view name) const
{
    if (!m_node) {
        return {};
    }
    xmlChar* value = xmlGetProp(Node(m_node), X(GbkToUtf8(name)));
    std::string text = FromXml(value);
    xmlFree(value);
    return text;
}

// The value is taken literally, so a caller passes "&" as it is and the escaping happens on
// output. An existing attribute gets the new value in its old place.
void XmlElement::SetAttribute(std::string_view name, std::string_view gbk)
{
    if (m_node) {
        xmlSetProp(Node(m_node), X(GbkToUtf8(name)), X(GbkToUtf8(gbk)));
    }
}

// The vector is a snapshot of the direct children, so a caller can move or remove them while going
// through it.
std::vector<XmlElement> XmlElement::Children() const
{
    std::vector<XmlElement> out;
    if (m_node) {
        for (xmlNodePtr n = Node(m_node)->children; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) {
                out.push_back(XmlElement(n));
            }
        }
    }
    return out;
}

std::vector<XmlElement> XmlElement::ChildNodes() const
{
    std::vector<XmlElement> out;
    // An attribute handle also has text children in libxml2; the type check gives it an empty list
    // instead.
    if (m_node && Node(m_node)->type == XML_ELEMENT_NODE) {
        for (xmlNodePtr n = Node(m_node)->children; n; n = n->next) {
            if (!IsBlankText(n)) {
                out.push_back(XmlElement(n));
            }
        }
    }
    return out;
}

XmlElement XmlElement::AppendChild(std::string_view name)
{
    if (!m_node) {
        return {};
    }
    // With no namespace given, xmlNewChild lets the child inherit that of its parent. Null content
    // makes an empty element.
    return XmlElement(xmlNewChild(Node(m_node), nullptr, X(GbkToUtf8(name)), nullptr));
}

void XmlElement::AppendNode(XmlElement node)
{
    if (!m_node || !node.m_node || node.m_node == m_node) {
        return;
    }
    // Climbs from the target to the top. Appending a to its own grandchild c visits c, b and then
    // a, finds it and stops; otherwise the branch would become a loop cut off from the document.
    for (xmlNodePtr up = Node(m_node); up; up = up->parent) {
        if (up == Node(node.m_node)) {
            return;  // would move an element into itself
        }
    }
    // The node must leave its old place first, since xmlAddChild only links it into the new one. A
    // text node that lands behind another text is merged into that one and freed, so its handle is
    // spent.
    xmlUnlinkNode(Node(node.m_node));
    xmlAddChild(Node(m_node), Node(node.m_node));
}

void XmlElement::Remove()
{
    if (!m_node) {
        return;
    }
    // Unlinking comes before freeing, or the parent and siblings would keep pointers to freed
    // memory. The whole subtree goes, and other copies of this handle or handles below it must not
    // be used again.
    xmlUnlinkNode(Node(m_node));
    xmlFreeNode(Node(m_node));
    m_node = nullptr;
}

XmlDocument::XmlDocument()
{
    // The parser's global tables are set up once, before documents are used on several threads.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

XmlDocument::~XmlDocument()
{
    if (m_doc) {
        xmlFreeDoc(static_cast<xmlDocPtr>(m_doc));
    }
}

// A file that cannot be read drops the old document just as a failed parse does, so IsLoaded is
// false after either failure.
bool XmlDocument::LoadFile(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (m_doc) {
            xmlFreeDoc(static_cast<xmlDocPtr>(m_doc));
            m_doc = nullptr;
        }
        m_error = "cannot read " + path;
        return false;
    }
    return Parse(bytes, path, EncodingOverride(bytes));
}

bool XmlDocument::LoadText(std::string_view text)
{
    return Parse(text, "text", EncodingOverride(text));
}

bool XmlDocument::LoadText(std::string_view text, std::string_view encoding)
{
    // Parse needs a terminated string, which a string_view does not promise; this copy lives until
    // Parse returns. An empty encoding falls back to the declaration.
    const std::string name(encoding);
    return Parse(text, "text", name.empty() ? EncodingOverride(text) : name.c_str());
}

bool XmlDocument::Parse(std::string_view bytes, const std::string& origin, const char* encoding)
{
    // The old tree goes before parsing starts, so a failure leaves no document rather than the
    // previous one.
    if (m_doc) {
        xmlFreeDoc(static_cast<xmlDocPtr>(m_doc));
        m_doc = nullptr;
    }
    QuietParse quiet;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        m_error = "no XML parser";
        return false;
    }
    // No network, no DTD loading, no entity substitution; errors are kept, not printed.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (encoding) {
        // Without this the parser goes back to the declared encoding after its first chunk.
        options |= XML_PARSE_IGNORE_ENC;
    }
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding,
                                      options);
    // Without a recovery option libxml2 returns no tree for input that is not well-formed. The
    // root test also turns away a tree that has no element.
    if (!doc || !xmlDocGetRootElement(doc)) {
        // The error belongs to the parser context, so its text is copied before the context is
        // freed below.
        const xmlError* error = xmlCtxtGetLastError(context);
        m_error = origin + ": " + (error && error->message ? std::string(error->message) : "not XML");
        while (!m_error.empty() && (m_error.back() == '\n' || m_error.back() == ' ')) {
            m_error.pop_back();
        }
        if (error && error->line > 0) {
            m_error += " (line " + std::to_string(error->line) + ")";
        }
        if (doc) {
            xmlFreeDoc(doc);
        }
        xmlFreeParserCtxt(context);
        return false;
    }
    // The finished tree does not depend on the parser context and outlives it.
    xmlFreeParserCtxt(context);
    m_doc = doc;
    m_error.clear();
    return true;
}

void XmlDocument::Create(std::string_view rootName)
{
    if (m_doc) {
        xmlFreeDoc(static_cast<xmlDocPtr>(m_doc));
    }
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    // The node is made for this document but is not in its tree until xmlDocSetRootElement links
    // it; from then on it is freed with the document.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(GbkToUtf8(rootName)), nullptr);
    xmlDocSetRootElement(doc, root);
    m_doc = doc;
    m_error.clear();
}

bool XmlDocument::IsLoaded() const { return m_doc != nullptr; }

// The handle is also null when the document is there but its root has been taken out with Remove.
XmlElement XmlDocument::Root() const
{
    return m_doc ? XmlElement(xmlDocGetRootElement(static_cast<xmlDocPtr>(m_doc))) : XmlElement();
}

std::vector<XmlElement> XmlDocument::ElementsByTagName(std::string_view name) const
{
    std::vector<XmlElement> out;
    if (m_doc) {
        // XmlElement's pointer constructor is private to its friend XmlDocument, so the lambda is
        // written inside this member and handed to Collect, which could not call the constructor
        // itself.
        Collect(xmlDocGetRootElement(static_cast<xmlDocPtr>(m_doc)), GbkToUtf8(name), out,
                [](xmlNodePtr n) { return XmlElement(n); });
    }
    return out;
}

std::vector<XmlElement> XmlDocument::SelectNodes(std::string_view xpath) const
{
    std::vector<XmlElement> out;
    if (!m_doc) {
        return out;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(static_cast<xmlDocPtr>(m_doc));
    if (!context) {
        return out;
    }
    // A bad expression is the caller's: kept out of stderr (the error type's constness
    // differs between libxml2 versions).
    context->error = [](void*, auto) {};
    const std::string expression = GbkToUtf8(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expression), context);
    // A bad expression gives a null result, and one like count(//a) gives a number; both leave the
    // list empty.
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            // Namespace nodes are copies owned by the result, not nodes of the document.
            if (node && node->type != XML_NAMESPACE_DECL) {
                out.push_back(XmlElement(node));
            }
        }
    }
    // Frees the result's table but not the document's nodes, so the handles in out stay usable.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return out;
}

XmlElement XmlDocument::SelectSingleNode(std::string_view xpath) const
{
    std::vector<XmlElement> nodes = SelectNodes(xpath);
    return nodes.empty() ? XmlElement() : nodes.front();
}

// declaredEncoding goes only into the declaration; the body is GBK whatever it says. Under the
// default gb2312 the text loads back correctly, since EncodingOverride maps that name to GBK.
// Without a document the declaration stands alone.
std::string XmlDocument::Serialise(std::string_view declaredEncoding) const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"" + std::string(declaredEncoding) + "\"?>\n";
    if (!m_doc) {
        return out;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "GBK", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
    if (save) {
        xmlSaveDoc(save, static_cast<xmlDocPtr>(m_doc));
        // Closing flushes what the save context still holds, so the buffer is read only after it.
        xmlSaveClose(save);
        out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return out;
}

namespace {
// Has the variadic signature libxslt wants for an error handler and drops the message; Transform
// puts its own in m_error.
void QuietXsltErrors(void*, const char*, ...) {}
} // namespace

// Saves from the root node and not from the document, so comments and processing instructions
// beside the root are left out. The result is "" without a root or when no save context can be
// made.
std::string XmlDocument::SerialiseRoot(std::string_view encoding) const
{
    std::string out;
    xmlNodePtr root = m_doc ? xmlDocGetRootElement(static_cast<xmlDocPtr>(m_doc)) : nullptr;
    if (!root) {
        return out;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    const std::string name(encoding);
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, name.c_str(), XML_SAVE_NO_DECL);
    if (save) {
        xmlSaveTree(save, root);
        xmlSaveClose(save);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return out;
}

// Works on the loaded tree. On success m_error keeps its former value, so Error() says something
// about this call only after false.
bool XmlDocument::Transform(const std::string& stylesheetPath, std::string& output)
{
    output.clear();
    if (!m_doc) {
        m_error = "no document";
        return false;
    }
    xmlDocPtr styleDoc = xmlReadFile(stylesheetPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!styleDoc) {
        m_error = "the stylesheet " + stylesheetPath + " does not load";
        return false;
    }
    // The stylesheet owns its document from here on, also when it does not parse.
    xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
    if (!style) {
        m_error = "the stylesheet " + stylesheetPath + " is not XSLT";
        return false;
    }
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltTransformContextPtr context = xsltNewTransformContext(style, static_cast<xmlDocPtr>(m_doc));
    bool ok = false;
    // Both are needed before anything runs: without the preferences the stylesheet is not applied
    // at all.
    if (prefs && context) {
        // Reading local files is not in the list and so stays allowed, which document() needs.
        for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                                   XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
            xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
        }
        xsltSetCtxtSecurityPrefs(prefs, context);
        // Documents the stylesheet reads (document()) load without DTDs or entities.
        context->parserOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
        xsltSetTransformErrorFunc(context, nullptr, QuietXsltErrors);
        // Only this call takes a context prepared by the caller, and the limits set above belong
        // to that context.
        xmlDocPtr result = xsltApplyStylesheetUser(style, static_cast<xmlDocPtr>(m_doc), nullptr, nullptr, nullptr, context);
        // A result tree alone does not prove success: after xsl:message with terminate="yes" one
        // may exist while the state is no longer OK.
        if (result && context->state == XSLT_STATE_OK) {
            xmlChar* text = nullptr;
            int length = 0;
            if (xsltSaveResultToString(&text, &length, result, style) == 0) {
                // A stylesheet that yields nothing gives a null text with return value 0: that is
                // a success with an empty output.
                if (text) {
                    output.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
                }
                ok = true;
            }
            xmlFree(text);
        }
        if (result) {
            xmlFreeDoc(result);
        }
        if (!ok) {
            m_error = "the transform by " + stylesheetPath + " failed";
        }
    } else {
        m_error = "no transform context";
    }
    // The context refers to the stylesheet and goes first. It does not own the preferences, so
    // they are freed on their own.
    if (context) {
        xsltFreeTransformContext(context);
    }
    if (prefs) {
        xsltFreeSecurityPrefs(prefs);
    }
    xsltFreeStylesheet(style);
    return ok;
}

} // namespace platform
