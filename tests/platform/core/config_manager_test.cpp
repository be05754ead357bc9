/*
 * Feeds provisioning documents to DMProcessConfigXML and compares the return code and the settings
 * the headless device ends up with. A parm is stored under the types of its enclosing
 * characteristics joined by backslashes, then a slash and its name. The tests cover a document
 * being applied in full, rejected as a whole with E_FAIL, or, without CFGFLAG_PROCESS, accepted
 * with S_OK but not applied. Settings belong to the installed device, so which device is installed
 * decides what a check sees.
 */
#include "tests/platform/platform_fixture.h"

namespace {

using ConfigManagerTest = PlatformTest;
using Settings = std::map<std::u16string, std::u16string>;

// The document the game submits when its window is created.
const WCHAR kKeyPressDocument[] =
    u"<wap-provisioningdoc><characteristic type=\"Sounds\"><characteristic "
    u"type=\"ControlPanel\\Sounds\\KeyPress\"><parm name=\"Mode\" value=\"0\"/> <!-- 0=none, "
    u"1=tone, 2=click --></characteristic></characteristic></wap-provisioningdoc>";

TEST_F(ConfigManagerTest, KeyPressDocumentSwitchesTheSoundOff) {
  // The literal is joined from three pieces, so a character lost or added in any of them stops the
  // test here, before the parse.
  ASSERT_EQ(std::u16string(kKeyPressDocument).size(), 221u);
  // Starting result at a real address proves that the call itself sets it to null.
  WCHAR dummy = 0;
  LPWSTR result = &dummy;
  EXPECT_EQ(DMProcessConfigXML(kKeyPressDocument, CFGFLAG_PROCESS, &result), S_OK);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(device->Settings(), (Settings{{u"Sounds\\ControlPanel\\Sounds\\KeyPress/Mode", u"0"}}));
}

struct AcceptedCase {
  const char* what;
  const WCHAR* document;
  // The complete expected map, compared for equality, so an extra setting fails a case just as a
  // missing one does.
  Settings settings;
};

TEST_F(ConfigManagerTest, WellFormedDocumentsApplyEveryParm) {
  // In the nesting case q lies in B inside A and becomes A\B/q, while r follows B's end tag and so
  // falls back to A/r; its empty value still makes an entry, but C, having no parm, makes none. In
  // the entity case &#65; is decimal for A and &#x42; hexadecimal for B, giving <AB" as the value.
  const AcceptedCase cases[] = {
      {"single quotes and spacing",
       u"\n<wap-provisioningdoc>\r\n  <characteristic  type = 'A' >\n\t<parm value='1' name='x' />"
       u"\n  </characteristic >\n</wap-provisioningdoc>\n",
       {{u"A/x", u"1"}}},
      {"nesting, siblings and comments",
       u"<!-- head --><wap-provisioningdoc><characteristic type=\"A\"><parm name=\"p\" value=\"1\"/>"
       u"<characteristic type=\"B\"><parm name=\"q\" value=\"2\"></parm></characteristic>"
       u"<!-- between --><parm name=\"r\" value=\"\"/></characteristic><characteristic type=\"C\"/>"
       u"</wap-provisioningdoc><!-- tail -->",
       {{u"A/p", u"1"}, {u"A\\B/q", u"2"}, {u"A/r", u""}}},
      {"entities in values",
       u"<wap-provisioningdoc><characteristic type=\"A&amp;B\"><parm name=\"n\" "
       u"value=\"&lt;&#65;&#x42;&quot;\"/></characteristic></wap-provisioningdoc>",
       {{u"A&B/n", u"<AB\""}}},
      {"an empty document", u"<wap-provisioningdoc/>", {}},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device per case starts with no settings, so those of an earlier case cannot upset the
    // exact comparison.
    platform::HeadlessDevice fresh;
    platform::InstallDevice(&fresh);
    EXPECT_EQ(DMProcessConfigXML(c.document, CFGFLAG_PROCESS, nullptr), S_OK);
    EXPECT_EQ(fresh.Settings(), c.settings);
    // Puts the fixture's device back before fresh is destroyed at the end of the pass. The checks
    // above are EXPECTs so that a failure still reaches this line; an ASSERT would return with a
    // destroyed device installed.
    platform::InstallDevice(device.get());
  }
}

// Several documents hold a complete parm ahead of their fault, as in the unclosed root, so
// settings stored while still parsing would show up in the final check.
TEST_F(ConfigManagerTest, MalformedDocumentsApplyNothing) {
  const std::pair<const char*, const WCHAR*> cases[] = {
      {"empty", u""},
      {"wrong root", u"<provisioningdoc><characteristic type=\"A\"><parm name=\"n\" value=\"1\"/>"
                     u"</characteristic></provisioningdoc>"},
      {"unclosed root", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                        u"value=\"1\"/></characteristic>"},
      {"mismatched end tag", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                             u"value=\"1\"/></parm></wap-provisioningdoc>"},
      {"parm outside a characteristic", u"<wap-provisioningdoc><parm name=\"n\" value=\"1\"/>"
                                        u"</wap-provisioningdoc>"},
      {"parm without value", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\"/>"
                             u"</characteristic></wap-provisioningdoc>"},
      {"characteristic without type", u"<wap-provisioningdoc><characteristic><parm name=\"n\" "
                                      u"value=\"1\"/></characteristic></wap-provisioningdoc>"},
      {"unquoted attribute", u"<wap-provisioningdoc><characteristic type=A><parm name=\"n\" "
                             u"value=\"1\"/></characteristic></wap-provisioningdoc>"},
      {"duplicate attribute", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                              u"name=\"m\" value=\"1\"/></characteristic></wap-provisioningdoc>"},
      {"text content", u"<wap-provisioningdoc><characteristic type=\"A\">hello<parm name=\"n\" "
                       u"value=\"1\"/></characteristic></wap-provisioningdoc>"},
      {"unknown element", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                          u"value=\"1\"/><other/></characteristic></wap-provisioningdoc>"},
      {"unterminated comment", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                               u"value=\"1\"/><!-- open </characteristic></wap-provisioningdoc>"},
      {"bad entity", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                     u"value=\"&bogus;\"/></characteristic></wap-provisioningdoc>"},
      {"content after the root", u"<wap-provisioningdoc><characteristic type=\"A\"><parm name=\"n\" "
                                 u"value=\"1\"/></characteristic></wap-provisioningdoc><x/>"},
  };
  for (auto [what, document] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(DMProcessConfigXML(document, CFGFLAG_PROCESS, nullptr), E_FAIL);
  }
  EXPECT_EQ(DMProcessConfigXML(nullptr, CFGFLAG_PROCESS, nullptr), E_FAIL);
  // The cases share one device, so this single check covers them all, the null document included;
  // the traces above do not tell which case left a setting.
  EXPECT_TRUE(device->Settings().empty());
}

TEST_F(ConfigManagerTest, WithoutTheProcessFlagADocumentIsOnlyChecked) {
  // The same document changes a setting when the flag is given, so the empty map here is due to
  // the flag alone.
  EXPECT_EQ(DMProcessConfigXML(kKeyPressDocument, 0, nullptr), S_OK);
  EXPECT_TRUE(device->Settings().empty());
}

}  // namespace
