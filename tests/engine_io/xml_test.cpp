/*
 * Pins down how XML is written, read and decoded. WriteValueDocument turns name and value pairs
 * into a flat document and ReadValueElements turns such text back into pairs, so several tests
 * feed the output of one into the other or compare exact text. XmlWriter is driven call by call
 * and reports its outcome through Finish. The reader returns elements and an error together, which
 * lets it hand over what it collected before a fault. DecodeXmlBytes covers the step from raw file
 * bytes to the UTF-8 text the reader works on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/xml.h"
#include "tests/engine_io/test_support.h"

using namespace eng::io;

namespace {

using Elements = std::vector<XmlValueElement>;

// The encoding argument shows up only in the declaration: the returned string is still UTF-8, and
// turning it into UTF-16 bytes is a separate step. No line break follows the closing root tag.
TEST(XmlValueDocument, WritesTheIndentedKeyValueLayout) {
    Result<std::string> doc =
        WriteValueDocument("Settings", {{"FOV", "60"}, {"language", "Russian.xml"}}, "utf-16");
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.value(),
              "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
              "<Settings>\n"
              "  <FOV value=\"60\" />\n"
              "  <language value=\"Russian.xml\" />\n"
              "</Settings>");
}

TEST(XmlValueDocument, EmptyStoreIsTheDeclarationAndAnEmptyRoot) {
    Result<std::string> doc = WriteValueDocument("Statistics", {}, "utf-16");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc.value(), "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Statistics />");
}

// Tab, line feed and carriage return must leave as character references, because an XML reader
// turns the raw characters in an attribute into spaces and the value would come back changed. The
// apostrophe may stay as it is, since values are enclosed in double quotes.
TEST(XmlValueDocument, ValuesAreEscapedAndReadBackUnchanged) {
    const std::string values[] = {
        "a<b>&\"c'",
        "tab\there",
        "two\nlines",
        "cr\rlf\r\n",
        "  padded  ",
        "&amp; stays text",
        "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0",  // Кириллица
        "\xF0\x9F\x9A\x8E",                                                          // U+1F68E
        "",
    };
    Elements in;
    // The letter in front of the index is needed: a name made of digits alone would be refused.
    for (std::size_t i = 0; i < std::size(values); ++i) in.push_back({"k" + std::to_string(i), values[i]});
    Result<std::string> doc = WriteValueDocument("Settings", in, "utf-16");
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_NE(doc.value().find("value=\"a&lt;b&gt;&amp;&quot;c'\""), std::string::npos);
    EXPECT_NE(doc.value().find("value=\"tab&#x9;here\""), std::string::npos);
    EXPECT_NE(doc.value().find("value=\"two&#xA;lines\""), std::string::npos);
    EXPECT_NE(doc.value().find("value=\"cr&#xD;lf&#xD;&#xA;\""), std::string::npos);

    // The text declares utf-16 but is held as UTF-8. The reader must take the string as already
    // decoded and not act on the declaration, or the Cyrillic value would not survive.
    XmlValueRead read = ReadValueElements(doc.value());
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.elements, in);
}

// A name or value that cannot be stored makes the whole write fail; nothing is dropped or
// replaced. The colon is refused although XML's own grammar allows it in names.
TEST(XmlValueDocument, RefusesNamesAndTextThatXmlCannotHold) {
    const char* badNames[] = {"",    "1st",  "bad key",          "a:b", "-a", ".a",
                              "a/b", "a\"b", "Volume_Trolley 1", "\xFF"};
    for (const char* name : badNames) {
        EXPECT_FALSE(IsValidElementName(name)) << name;
        EXPECT_FALSE(WriteValueDocument("Settings", {{name, "1"}}, "utf-16").ok()) << name;
    }
    // Hyphens, dots and digits are fine after the first character, and letters outside ASCII are
    // fine anywhere.
    const char* goodNames[] = {"FOV",
                               "_a",
                               "a-b.c1",
                               "Volume_Doors",
                               "Probeg_ZiU-9",
                               "Probeg_682G.016",
                               "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC\xD0\xBA\xD0\xBE"};  // Громко
    for (const char* name : goodNames) EXPECT_TRUE(IsValidElementName(name)) << name;

    // XML 1.0 has no way to hold these control characters, not even as references, so escaping
    // cannot rescue them. The explicit length of 3 keeps the zero byte and the b after it; built
    // from the bare literal, the string would end at "a".
    const std::string badValues[] = {"\x01", "a\x1F", "bad\xC3", "\xEF\xBF\xBE" /* U+FFFE */,
                                     std::string("a\0b", 3)};
    // The first byte is printed as a number because a control character would be unreadable in the
    // test log.
    for (const auto& v : badValues) EXPECT_FALSE(IsValidXmlText(v)) << "value starting " << int(v[0]);
    EXPECT_FALSE(WriteValueDocument("Settings", {{"k", "\x01"}}, "utf-16").ok());
    EXPECT_FALSE(WriteValueDocument("Settings", {{"k", std::string("a\0b", 3)}}, "utf-16").ok());
}

TEST(XmlWriter, NestsElementsAndKeepsTextOnOneLine) {
    // The options are, in order, the encoding named in the declaration, the line break and the
    // indent for one level.
    XmlWriter w({"utf-8", "\n", "  "});
    w.StartElement("SaveData");
    w.Attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    w.StartElement("FileVersion");
    w.Text("2");
    w.EndElement();
    // Ended without text or children, this element collapses to the short form with " />".
    w.StartElement("objects");
    w.EndElement();
    w.StartElement("name");
    w.Text("a < b & c");
    w.EndElement();
    // SaveData is still open here; Finish closes it and writes its end tag.
    Result<std::string> doc = w.Finish();
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.value(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<SaveData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "  <FileVersion>2</FileVersion>\n"
              "  <objects />\n"
              "  <name>a &lt; b &amp; c</name>\n"
              "</SaveData>");
}

// The writer's calls return nothing to check at the point of misuse, so a caller learns of a wrong
// order only from Finish and must look at its result.
TEST(XmlWriter, MisuseIsReportedByFinish) {
    XmlWriter twoRoots({});
    twoRoots.StartElement("a");
    twoRoots.EndElement();
    twoRoots.StartElement("b");
    EXPECT_FALSE(twoRoots.Finish().ok());

    XmlWriter lateAttribute({});
    lateAttribute.StartElement("a");
    lateAttribute.StartElement("b");
    lateAttribute.EndElement();
    // By now the start tag of "a" has been completed by its child "b", so there is no place left
    // for an attribute. Attributes have to come directly after StartElement.
    lateAttribute.Attribute("x", "1");
    EXPECT_FALSE(lateAttribute.Finish().ok());

    XmlWriter empty({});
    EXPECT_FALSE(empty.Finish().ok());
}

// An element counts if it has a value attribute, even an empty one; other attributes and text are
// ignored. Order follows the start tags, so Root comes before its children, and repeated names are
// all kept for the caller to resolve.
TEST(XmlValueReader, YieldsEveryValueElementAtAnyDepthInDocumentOrder) {
    const char* doc =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
        "<Root value=\"r\">\n"
        "  <X value=\"\" />\n"
        "  <NoValue other=\"1\" />\n"
        "  <Plain />\n"
        "  <Group><Nested value=\"n\" other=\"o\" /><Deeper><Deepest value=\"d\"/></Deeper></Group>\n"
        "  <Dup value=\"1\" />\n"
        "  <Dup value=\"2\" />\n"
        "  <!-- a comment -->\n"
        "  <WithText value=\"t\">text</WithText>\n"
        "</Root>";
    XmlValueRead read = ReadValueElements(doc);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.elements, (Elements{{"Root", "r"},
                                       {"X", ""},
                                       {"Nested", "n"},
                                       {"Deepest", "d"},
                                       {"Dup", "1"},
                                       {"Dup", "2"},
                                       {"WithText", "t"}}));
}

// In A, the pair \r\n first becomes one line feed and then one space, and the tab becomes another,
// giving "x y z". Characters written as references in B escape this and arrive as they are.
TEST(XmlValueReader, NormalisesLineEndsAndAttributeWhiteSpaceAsXmlRequires) {
    XmlValueRead read =
        ReadValueElements("<R>\r\n  <A value=\"x\r\ny\tz\" />\r\n  <B value=\"&#xA;&#9;&lt;\" />\r</R>");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.elements, (Elements{{"A", "x y z"}, {"B", "\n\t<"}}));
}

// A failed read may still carry elements, so callers can save the intact part of a damaged file.
// An element is added only once its whole start tag has proved sound: the C with two value
// attributes is left out, and D behind it is never reached.
TEST(XmlValueReader, KeepsWhatCameBeforeTheFaultOfADamagedDocument) {
    const std::string head =
        "<?xml version=\"1.0\"?>\n<Settings>\n  <A value=\"1\" />\n  <B value=\"2\" />\n";
    struct Case {
        const char* what;
        std::string doc;
        Elements before;
    } cases[] = {
        {"cut inside an attribute name", head + "  <C val", {{"A", "1"}, {"B", "2"}}},
        {"cut inside a value", head + "  <C value=\"12", {{"A", "1"}, {"B", "2"}}},
        {"cut after a complete element", head, {{"A", "1"}, {"B", "2"}}},
        {"end tag mismatch", head + "</Setting>", {{"A", "1"}, {"B", "2"}}},
        {"attribute given twice",
         head + "  <C value=\"3\" value=\"4\" />\n  <D value=\"5\" />\n</Settings>",
         {{"A", "1"}, {"B", "2"}}},
        {"second root", head + "</Settings>\n<More value=\"3\" />", {{"A", "1"}, {"B", "2"}}},
        {"unquoted value", "<Settings><A value=1 /></Settings>", {}},
        {"nothing at all", "", {}},
        {"not XML", "VGhpcyBpcyBub3QgWE1M", {}},
        {"a DTD",
         "<!DOCTYPE Settings [<!ENTITY a \"aaaaaaaaaa\">]>\n<Settings><A value=\"&a;\" /></Settings>",
         {}},
    };
    for (const auto& c : cases) {
        XmlValueRead read = ReadValueElements(c.doc);
        EXPECT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.elements, c.before) << c.what << ": " << read.error;
    }
}

// The loop stops at 5005 bytes and the end tag makes 5016. A cap of 5016 is accepted and 5015
// refused, so the limit is inclusive. Unlike a damaged document, an oversized one yields no
// elements at all.
TEST(XmlValueReader, RefusesDocumentsOverTheSizeCap) {
    std::string doc = "<Settings>";
    while (doc.size() < 5000) doc += "<A value=\"1\" />";
    doc += "</Settings>";
    EXPECT_TRUE(ReadValueElements(doc, doc.size()).ok());
    XmlValueRead read = ReadValueElements(doc, doc.size() - 1);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.elements.empty());
}

// A reader that called itself once per level would need 200000 nested frames. The text is about
// 1.4 million bytes, so the default size cap has to lie above that.
TEST(XmlValueReader, DeepNestingDoesNotExhaustTheStack) {
    std::string doc;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) doc += "<a>";
    doc += "<k value=\"deep\" />";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    XmlValueRead read = ReadValueElements(doc);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.elements, (Elements{{"k", "deep"}}));
}

// No encoding is passed in, so UTF-16 without a mark has to be recognised from the bytes
// themselves. The extra "x" at the end leaves half a UTF-16 unit, which is an error.
TEST(XmlBytes, DetectsTheEncodingOfAFile) {
    using testsupport::Utf16LeBytes;
    const std::string expected = "<a value=\"\xD1\x8F\" />";
    const std::string utf16NoBom = Utf16LeBytes(u"<a value=\"я\" />", false);
    EXPECT_EQ(DecodeXmlBytes(Utf16LeBytes(u"<a value=\"я\" />")).value(), expected);
    EXPECT_EQ(DecodeXmlBytes(utf16NoBom).value(), expected);
    EXPECT_EQ(DecodeXmlBytes("\xEF\xBB\xBF" + expected).value(), expected);
    EXPECT_EQ(DecodeXmlBytes(expected).value(), expected);
    EXPECT_FALSE(DecodeXmlBytes(Utf16LeBytes(u"<a />") + "x").ok());
}

}  // namespace
