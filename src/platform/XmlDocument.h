#pragma once
// XML documents for the print programs: load a file or a text (declared gb2312, GBK or
// UTF-8; gb2312 is read as GBK, its superset; or read in an encoding the caller names),
// find elements by tag name or nodes by XPath 1.0, read and set attributes and texts, build
// a document and write it out. Texts cross this interface as GBK bytes. No DTD, no external
// entity and no network access is ever loaded.
// Built on libxml2. No Qt. A document is used by one thread at a time; separate documents
// may be used on separate threads.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class XmlDocument;

// A node of a document, most often an element; a plain handle that stays valid while its
// document lives. Child nodes and XPath results may be other nodes (texts, attributes).
class XmlElement {
public:
    XmlElement() = default;

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    bool IsElement() const;

    // The node's name as the DOM gives it: an element's or attribute's name, "#text",
    // "#cdata-section", "#comment", or a processing instruction's target.
    std::string Name() const;
    // Every text below the node, run together (GBK).
    std::string Text() const;
    // Replaces the element's content by one text (GBK).
    void SetText(std::string_view gbk);

    bool HasAttribute(std::string_view name) const;
    // The attribute's value (GBK), or "" when it is missing.
    std::string Attribute(std::string_view name) const;
    // Sets or adds an attribute; attributes keep the order they were first set in.
    void SetAttribute(std::string_view name, std::string_view gbk);

    // Child elements in document order (text and comments are skipped).
    std::vector<XmlElement> Children() const;
    // Every child node in document order, as a document loaded without keeping white space
    // holds them: a text of white space alone is no node.
    std::vector<XmlElement> ChildNodes() const;
    // Appends a new empty child element and returns it.
    XmlElement AppendChild(std::string_view name);
    // Moves `node`, a node of the same document that is not this one's ancestor, to the end
    // of this element's children.
    void AppendNode(XmlElement node);
    // Takes the node out of its document and frees it; this handle becomes null.
    void Remove();

private:
    friend class XmlDocument;
    explicit XmlElement(void* node) : m_node(node) {}
    void* m_node = nullptr;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replace the document; false with Error() set when the input is not well-formed.
    bool LoadFile(const std::string& path);
    bool LoadText(std::string_view text);
    // The text read in `encoding` ("GBK", "UTF-8") whatever its declaration names.
    bool LoadText(std::string_view text, std::string_view encoding);
    // A new document that holds only an empty root element.
    void Create(std::string_view rootName);

    bool IsLoaded() const;
    const std::string& Error() const { return m_error; }

    XmlElement Root() const;
    // Every element of that name anywhere in the document, in document order.
    std::vector<XmlElement> ElementsByTagName(std::string_view name) const;

    // The nodes an XPath 1.0 expression selects, evaluated from the document node, in
    // document order ("/PNR/FNS/FN/TAX", "//SGs/SG/*/dest"). An expression that is not
    // XPath, or one that gives no node set, selects nothing.
    std::vector<XmlElement> SelectNodes(std::string_view xpath) const;
    // The first of them, or a null node.
    XmlElement SelectSingleNode(std::string_view xpath) const;

    // The document as GBK text under the declaration
    // <?xml version="1.0" encoding="`declaredEncoding`"?>, one line per element.
    // Characters GBK lacks are written as character references.
    std::string Serialise(std::string_view declaredEncoding = "gb2312") const;
    // The root element and all below it in `encoding` ("GBK", "BIG5"), without a
    // declaration and without added white space; characters the encoding lacks are written
    // as character references.
    std::string SerialiseRoot(std::string_view encoding = "GBK") const;

    // The document transformed by the XSLT 1.0 stylesheet file at `stylesheetPath` (libxslt),
    // written as the stylesheet's xsl:output says (method, encoding). The stylesheet and the
    // documents it reads load no DTD and no external entity; it may read files but never
    // writes one, makes a folder or reaches the network. False with Error() set when the
    // stylesheet does not load or the transform fails.
    bool Transform(const std::string& stylesheetPath, std::string& output);

private:
    bool Parse(std::string_view bytes, const std::string& origin, const char* encoding);
    void* m_doc = nullptr;
    std::string m_error;
};

} // namespace platform
