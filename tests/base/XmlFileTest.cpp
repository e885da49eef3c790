/*
 * Covers the libxml2 wrappers: reading values from attributes or child elements, parsing numbers
 * and booleans strictly, writing an indented UTF-8 file and reading it back, and the warning shown
 * for a malformed file. CScriptedPrompt collects any warning shown, so the test can count and
 * inspect them.
 */
#include "base/Language.h"
#include "base/XmlFile.h"

#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(XmlFile, ValuesComeFromAttributesOrChildElements)
{
    const XmlDoc doc = ParseXml("<?xml version=\"1.0\"?><root a=\"7\"><b>text of b</b><c/></root>");
    ASSERT_TRUE(doc);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(XmlValue(root, "a"), QStringLiteral("7"));
    EXPECT_EQ(XmlValue(root, "b"), QStringLiteral("text of b"));
    // An empty child element gives an empty string, while a missing name gives no value at all.
    EXPECT_EQ(XmlValue(root, "c"), QString());
    EXPECT_FALSE(XmlValue(root, "d").has_value());
    EXPECT_EQ(XmlIntAttribute(root, "a"), 7);
    EXPECT_FALSE(XmlIntAttribute(root, "missing").has_value());
}

TEST(XmlFile, NumbersAndBooleansMustBeTheWholeText)
{
    struct sCase
    {
        const char* text;
        std::optional<int> asInt;
        std::optional<unsigned> asUInt;
    };
    // Only the whole text counts: blanks, a '+' sign, trailing letters or an empty text are
    // refused. The unsigned parser refuses "-3", and 4294967295 fits only the unsigned parser.
    const sCase cases[] = {
        {"12", 12, 12u}, {"-3", -3, std::nullopt}, {" 4", std::nullopt, std::nullopt}, {"5 ", std::nullopt, std::nullopt},
        {"6a", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt}, {"+7", std::nullopt, std::nullopt},
        {"4294967295", std::nullopt, 4294967295u},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(ParseXmlInt(QString::fromLatin1(c.text)), c.asInt) << c.text;
        EXPECT_EQ(ParseXmlUInt(QString::fromLatin1(c.text)), c.asUInt) << c.text;
    }
    EXPECT_EQ(ParseXmlBool(QStringLiteral("true")), true);
    EXPECT_EQ(ParseXmlBool(QStringLiteral("false")), false);
    // Only the lowercase words are accepted.
    EXPECT_FALSE(ParseXmlBool(QStringLiteral("TRUE")).has_value());
}

TEST(XmlFile, WrittenFilesReadBackIndentedInUtf8)
{
    const QString path = TestEnv::NewFolder(QStringLiteral("xml")) + QStringLiteral("/out.xml");
    XmlDoc doc = NewXmlDoc("Anlage");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    SetXmlAttribute(root, "name", QStringLiteral("Kläranlage Süd"));
    // SetXmlAttribute has overloads for text, int and bool values.
    SetXmlAttribute(root, "count", -4);
    SetXmlAttribute(root, "active", true);
    // AddXmlChild returns the new element, so calls can nest. The form with a value also sets the
    // element's text.
    AddXmlChild(AddXmlChild(root, "device"), "ipadresse", QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(SaveXmlFile(doc.get(), path));

    const QByteArray bytes = TestEnv::ReadFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // Each nesting level is indented by two more spaces.
    EXPECT_TRUE(bytes.contains("\n  <device>\n    <ipadresse>10.0.0.1</ipadresse>")) << bytes.constData();

    const XmlDoc back = ReadXmlFile(path);
    ASSERT_TRUE(back);
    xmlNodePtr backRoot = xmlDocGetRootElement(back.get());
    EXPECT_EQ(XmlAttribute(backRoot, "name"), QStringLiteral("Kläranlage Süd"));
    EXPECT_EQ(XmlIntAttribute(backRoot, "count"), -4);
    EXPECT_EQ(XmlValue(XmlChild(backRoot, "device"), "ipadresse"), QStringLiteral("10.0.0.1"));
}

TEST(XmlFile, MalformedFileWarnsWithTheLineOnlyWhenAsked)
{
    // German is set so the warning's fixed text is known.
    CLanguage::Instance().Set(LANG_GERMAN);
    const QString path = TestEnv::NewFolder(QStringLiteral("xml")) + QStringLiteral("/bad.xml");
    ASSERT_TRUE(TestEnv::WriteFile(path, "<?xml version=\"1.0\"?>\n<root>\n  <open>\n</root>\n"));
    CScriptedPrompt prompt;
    // Without eXmlWarning::Show, a parse failure returns an empty document and shows nothing.
    EXPECT_FALSE(ReadXmlFile(path));
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_FALSE(ReadXmlFile(path, eXmlWarning::Show));
    ASSERT_EQ(prompt.messages.size(), 1);
    // The line is the parser's: where it noticed the open tag was never closed.
    EXPECT_TRUE(prompt.messages.first().startsWith(QStringLiteral("Fehler beim Lesen von:\n%1\nZeile: 5\n").arg(path)))
        << qPrintable(prompt.messages.first());
    EXPECT_TRUE(prompt.messages.first().endsWith(QStringLiteral("line 2\n")));
    // A missing optional file is silent even when warnings are asked for.
    EXPECT_FALSE(ReadXmlFile(path + QStringLiteral(".missing"), eXmlWarning::Show));
    EXPECT_EQ(prompt.messages.size(), 1);
}
