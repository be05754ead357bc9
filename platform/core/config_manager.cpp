// The configuration manager: a small, strict reader of provisioning documents. The root
// wap-provisioningdoc holds characteristic elements (each with a type, nested to any depth) and
// those hold parm elements (name and value). Each parm is one setting under the path of the types
// around it joined by '\'. A document with anything else in it applies nothing.
#include <string>
#include <vector>

#include "platform/device.h"

namespace {

// One parm as parsed. The reader never stores an empty path or name, but the value may be empty.
struct Setting {
  std::u16string path;
  std::u16string name;
  std::u16string value;
};

struct Attribute {
  std::u16string name;
  std::u16string value;
};

// Bounds the recursion of ReadContent. The root's content is depth 0, so content at depth 32 is
// still read and at 33 the document is refused.
constexpr int kMaxDepth = 32;

// A recursive-descent reader with a single cursor, at_, that the methods move forward through the
// text. False means the whole document is refused: nothing backtracks, and the cursor and outputs
// may be left half done. Settings gather in document order in the caller's vector.
class Reader {
 public:
  explicit Reader(const std::u16string& text) : text_(text) {}

  // On false the vector may already hold settings from before the fault, so the caller must
  // discard it.
  bool ReadDocument(std::vector<Setting>* settings) {
    settings_ = settings;
    // The declaration is accepted only as the very first characters; after leading whitespace it
    // would reach ReadStartTag, which refuses '?' as the start of a name.
    if (Ahead(u"<?xml") && !SkipDeclaration()) {
      return false;
    }
    if (!SkipMisc()) {
      return false;
    }
    std::u16string name;
    std::vector<Attribute> attributes;
    bool empty = false;
    // The root's attributes must be well formed but are otherwise ignored. A self-closed root is a
    // valid document with no settings.
    if (!ReadStartTag(&name, &attributes, &empty) || name != u"wap-provisioningdoc") {
      return false;
    }
    if (!empty && !ReadContent(name, std::u16string(), 0)) {
      return false;
    }
    return SkipMisc() && at_ == text_.size();
  }

 private:
  static bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
  static bool IsNameStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':';
  }
  static bool IsNameChar(char16_t c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
  }

  // At the end of the text this compares an empty piece and gives false. A cursor beyond the end
  // would make compare throw, so at_ must never exceed the text's size.
  bool Ahead(const std::u16string& literal) const { return text_.compare(at_, literal.size(), literal) == 0; }

  bool Take(const std::u16string& literal) {
    if (!Ahead(literal)) {
      return false;
    }
    at_ += literal.size();
    return true;
  }

  bool SkipSpace() {
    size_t start = at_;
    while (at_ < text_.size() && IsSpace(text_[at_])) {
      ++at_;
    }
    return at_ != start;
  }

  bool SkipDeclaration() {
    size_t end = text_.find(u"?>", at_);
    if (end == std::u16string::npos) {
      return false;
    }
    at_ = end + 2;
    return true;
  }

  // The cursor must stand on the opening marker, which SkipMisc has checked. The first "--" after
  // it has to be the end, so "<!-- a -- b -->" is refused.
  bool SkipComment() {
    at_ += 4;  // "<!--"
    size_t end = text_.find(u"--", at_);
    if (end == std::u16string::npos || text_.compare(end, 3, u"-->") != 0) {
      return false;  // unterminated, or "--" inside a comment
    }
    at_ = end + 3;
    return true;
  }

  // Whitespace and comments between elements.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (!Ahead(u"<!--")) {
        return true;
      }
      if (!SkipComment()) {
        return false;
      }
    }
  }

  bool ReadName(std::u16string* name) {
    if (at_ >= text_.size() || !IsNameStart(text_[at_])) {
      return false;
    }
    size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) {
      ++at_;
    }
    *name = text_.substr(start, at_ - start);
    return true;
  }

  // Decodes one reference, with the cursor on its '&', and appends the result to value. Only the
  // five predefined names and numeric forms are known.
  bool ReadReference(std::u16string* value) {
    size_t end = text_.find(u';', at_);
    // At most nine characters may stand between '&' and ';'. The longest code point without
    // leading zeros, "#x10FFFF", takes eight.
    if (end == std::u16string::npos || end - at_ > 10) {
      return false;
    }
    std::u16string entity = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    if (entity == u"amp") { *value += u'&'; return true; }
    if (entity == u"lt") { *value += u'<'; return true; }
    if (entity == u"gt") { *value += u'>'; return true; }
    if (entity == u"quot") { *value += u'"'; return true; }
    if (entity == u"apos") { *value += u'\''; return true; }
    if (entity.size() < 2 || entity[0] != u'#') {
      return false;
    }
    bool hex = entity[1] == u'x';
    size_t digits = hex ? 2 : 1;
    if (digits >= entity.size()) {
      return false;
    }
    uint32_t code = 0;
    for (size_t i = digits; i < entity.size(); ++i) {
      char16_t c = entity[i];
      uint32_t digit;
      if (c >= u'0' && c <= u'9') {
        digit = c - u'0';
      } else if (hex && c >= u'a' && c <= u'f') {
        digit = c - u'a' + 10;
      } else if (hex && c >= u'A' && c <= u'F') {
        digit = c - u'A' + 10;
      } else {
        return false;
      }
      code = code * (hex ? 16 : 10) + digit;
      // Checking after each digit also prevents overflow: code is at most 0x10FFFF before the next
      // multiplication, which fits easily in 32 bits.
      if (code > 0x10FFFF) {
        return false;
      }
    }
    // Zero and lone surrogate halves are not characters XML allows.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    if (code < 0x10000) {
      *value += static_cast<char16_t>(code);
    } else {
      // Characters above 0xFFFF become a surrogate pair. For 0x1F600 the remainder is 0xF600,
      // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      code -= 0x10000;
      *value += static_cast<char16_t>(0xD800 + (code >> 10));
      *value += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return true;
  }

  // The value ends at the same kind of quote that opened it, so the other kind may appear inside.
  // A raw '<' is refused, and whitespace is kept as written.
  bool ReadAttributeValue(std::u16string* value) {
    if (at_ >= text_.size() || (text_[at_] != u'"' && text_[at_] != u'\'')) {
      return false;
    }
    char16_t quote = text_[at_++];
    while (at_ < text_.size() && text_[at_] != quote) {
      char16_t c = text_[at_];
      if (c == u'<') {
        return false;
      }
      if (c == u'&') {
        if (!ReadReference(value)) {
          return false;
        }
      } else {
        *value += c;
        ++at_;
      }
    }
    if (at_ >= text_.size()) {
      return false;
    }
    ++at_;  // the closing quote
    return true;
  }

  // "<name attr='v' ...>" or "<name .../>".
  bool ReadStartTag(std::u16string* name, std::vector<Attribute>* attributes, bool* empty) {
    if (!Take(u"<") || !ReadName(name)) {
      return false;
    }
    for (;;) {
      // Whitespace is required before each attribute but not before the tag's end, so a="1"b="2"
      // is refused while a="1"/> is accepted.
      bool spaced = SkipSpace();
      if (Take(u"/>")) {
        *empty = true;
        return true;
      }
      if (Take(u">")) {
        *empty = false;
        return true;
      }
      Attribute attribute;
      if (!spaced || !ReadName(&attribute.name)) {
        return false;
      }
      SkipSpace();
      if (!Take(u"=")) {
        return false;
      }
      SkipSpace();
      if (!ReadAttributeValue(&attribute.value)) {
        return false;
      }
      // A repeated attribute name refuses the document, so Pick never has to choose between two
      // values.
      for (const Attribute& earlier : *attributes) {
        if (earlier.name == attribute.name) {
          return false;
        }
      }
      attributes->push_back(attribute);
    }
  }

  // Takes exactly the named attributes: each required one present, no others.
  static bool Pick(const std::vector<Attribute>& attributes, const std::u16string& first,
                   std::u16string* firstValue, const std::u16string& second,
                   std::u16string* secondValue) {
    bool haveFirst = false;
    // An empty second name means only one attribute is expected, so that half counts as found from
    // the start.
    bool haveSecond = second.empty();
    for (const Attribute& attribute : attributes) {
      if (attribute.name == first) {
        *firstValue = attribute.value;
        haveFirst = true;
      } else if (!second.empty() && attribute.name == second) {
        *secondValue = attribute.value;
        haveSecond = true;
      } else {
        return false;
      }
    }
    return haveFirst && haveSecond;
  }

  bool ReadEndTag(const std::u16string& name) {
    std::u16string closing;
    if (!Take(u"</") || !ReadName(&closing) || closing != name) {
      return false;
    }
    SkipSpace();
    return Take(u">");
  }

  // The children of an element whose start tag has been read, up to and including its end tag.
  bool ReadContent(const std::u16string& element, const std::u16string& path, int depth) {
    // The depth check comes before any reading, so deeply nested input fails here instead of
    // exhausting the stack.
    if (depth > kMaxDepth) {
      return false;
    }
    for (;;) {
      if (!SkipMisc()) {
        return false;
      }
      if (Ahead(u"</")) {
        return ReadEndTag(element);
      }
      // Anything but a tag is text here. A parm may hold only whitespace and comments before its
      // end tag.
      if (!Ahead(u"<") || element == u"parm") {
        return false;  // text, or a child of a parm
      }
      std::u16string name;
      std::vector<Attribute> attributes;
      bool empty = false;
      if (!ReadStartTag(&name, &attributes, &empty)) {
        return false;
      }
      if (name == u"characteristic") {
        std::u16string type;
        std::u16string unused;
        if (!Pick(attributes, u"type", &type, u"", &unused) || type.empty()) {
          return false;
        }
        // Types "Sounds" and then "ControlPanel" give "Sounds\ControlPanel". A '\' within a type
        // is not escaped, so it reads as another path step.
        std::u16string inner = path.empty() ? type : path + u"\\" + type;
        if (!empty && !ReadContent(name, inner, depth + 1)) {
          return false;
        }
      } else if (name == u"parm" && !path.empty()) {
        // Reached only with a non-empty path: a parm directly under the root falls to the last
        // branch and is refused.
        Setting setting;
        setting.path = path;
        if (!Pick(attributes, u"name", &setting.name, u"value", &setting.value) ||
            setting.name.empty()) {
          return false;
        }
        // A parm written with a separate end tag goes through ReadContent just to consume that
        // tag.
        if (!empty && !ReadContent(name, path, depth + 1)) {
          return false;
        }
        settings_->push_back(setting);
      } else {
        return false;
      }
    }
  }

  const std::u16string& text_;
  size_t at_ = 0;
  std::vector<Setting>* settings_ = nullptr;
};

}  // namespace

// Parses the whole document before touching the device, so a fault anywhere, even after the last
// parm, returns E_FAIL with no setting applied.
HRESULT DMProcessConfigXML(LPCWSTR document, DWORD flags, LPWSTR* resultDocument) {
  if (resultDocument != nullptr) {
    *resultDocument = nullptr;
  }
  if (document == nullptr) {
    return E_FAIL;
  }
  std::u16string text(document);
  std::vector<Setting> settings;
  if (!Reader(text).ReadDocument(&settings)) {
    return E_FAIL;
  }
  // Without the process flag a document is only checked, as the manager does for metadata.
  if ((flags & CFGFLAG_PROCESS) != 0) {
    platform::Device* device = platform::CurrentDevice();
    // Settings go to the device in document order, repeats included, since the reader does not
    // merge parms with the same path and name.
    for (const Setting& setting : settings) {
      device->ApplySetting(setting.path, setting.name, setting.value);
    }
  }
  return S_OK;
}
