/*
 * Provides the fixed HTML page of a transcript and the escaping for text put into it. The page
 * already contains the logo as inline data, while the flags, the date and the conversation are
 * left as tokens in braces for a caller to replace. The template escapes nothing itself, so
 * whatever replaces a token is read as markup.
 */
#include <string>
#include <string_view>

#include "SharedAppKit/Transcripts/TranscriptLogo.h"
#include "SharedAppKit/Transcripts/TranscriptSharer.h"

namespace sharedappkit {

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again: <b> becomes &lt;b&gt;. The five characters are ASCII and never occur inside a multi-byte
// UTF-8 character, so other text passes through byte for byte.
std::string escapeHtml(std::string_view text) {
  std::string out;
  // A lower bound only; the string grows when something is escaped.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Escaping both kinds of quote lets the result stand inside a quoted attribute as well as
      // between tags.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The tokens are {flag1}, {flag2}, {date} and {content}. The style rules use braces too, so a
// replacement must match the whole token. Each flag token follows a data prefix and takes bare
// Base64; one left in place is not valid Base64 and gives no picture.
const std::string& transcriptHtmlTemplate() {
  // Built on the first call only; C++ makes this initialisation thread-safe.
  static const std::string markup = [] {
    const std::string logo = std::string("data:image/png;base64,") + transcriptLogoBase64();
    // The flag sizes depend on each other. A flag is 64px wide with its borders, and the second
    // moves 20px left to overlap the first, so the pair spans 108px of the 150px container. Its
    // middle is then at 54px instead of 75px, which the container's own 20px shift to the right
    // nearly makes up for.
    return std::string(
               "<html>\n"
               "<head>\n"
               "<style>\n"
               "body {\n"
               "  padding: 0px 75px 35px 75px;\n"
               "}\n"
               ".title {\n"
               "  font-family: HelveticaNeue-Medium;\n"
               "  text-align: center;\n"
               "  font-size: 17px;\n"
               "  color: #262626;\n"
               "  line-height: 22px;\n"
               "  font-weight:600;\n"
               "  margin: 0;\n"
               "}\n"
               ".date {\n"
               "  font-family: HelveticaNeue;\n"
               "  text-align: center;\n"
               "  font-size: 12px;\n"
               "  color: #999999;\n"
               "  letter-spacing: 0;\n"
               "  margin: 5px 0 30px 0;\n"
               "  font-weight:400;\n"
               "}\n"
               ".input {\n"
               "  font-family: HelveticaNeue;\n"
               "  font-size: 10px;\n"
               "  color: #666666;\n"
               "  letter-spacing: -0.1px;\n"
               "  line-height: 14px;\n"
               "  padding: 0;\n"
               "  margin: 25px 0px 0px 0px;\n"
               "  font-weight: 300;\n"
               "}\n"
               ".translation {\n"
               "  font-family: HelveticaNeue;\n"
               "  font-size: 12px;\n"
               "  color: #262626;\n"
               "  letter-spacing: 0;\n"
               "  line-height: 16px;\n"
               "  padding: 0;\n"
               "  margin: 3px 0px 0px 0px;\n"
               "  font-weight: 500;\n"
               "}\n"
               ".left {\n"
               "  text-align: left;\n"
               "}\n"
               ".right {\n"
               "  text-align: right;\n"
               "}\n"
               ".logo {\n"
               "  margin: 30px auto 3 auto;\n"
               "  width: 74px;\n"
               "  height: 16px;\n"
               "  display: block;\n"
               "}\n"
               ".footer_img {\n"
               "  margin: 0 auto 3 auto;\n"
               "  width: 74px;\n"
               "  height: 16px;\n"
               "  display: block;\n"
               "}\n"
               ".footer {\n"
               "  text-transform: uppercase;\n"
               "  font-family: HelveticaNeue;\n"
               "  text-align: center;\n"
               "  font-size: 12px;\n"
               "  font-weight: 200;\n"
               "  color: #999999;\n"
               "  letter-spacing: 1px;\n"
               "  margin: 80px auto 6px auto;\n"
               "}\n"
               "#flagcontainer {\n"
               "  width: 150px;\n"
               "  height: 80px;\n"
               "  display: block;\n"
               "  margin: 0px auto 20px auto;\n"
               "  position: relative;\n"
               "  left: 20px;\n"
               "}\n"
               "#flag1, #flag2 {\n"
               "  width: 60px;\n"
               "  height: 60px;\n"
               "  float: left;\n"
               "  border: 2px solid #CCCCCC;\n"
               "  background-color: #FFF;\n"
               "  border-radius: 36px;\n"
               "}\n"
               "#flag1 img, #flag2 img {\n"
               "  width: 49px;\n"
               "  height: 48px;\n"
               "  margin: 6px;\n"
               "}\n"
               "#flag2 {\n"
               "  position: relative;\n"
               "  left: -20px;\n"
               "}\n"
               "</style>\n"
               "</head>\n"
               "<body>\n"
               "<div id=\"flagcontainer\">\n"
               "<div id=\"flag1\"><img src=\"data:image/png;base64,{flag1}\"></div>\n"
               "<div id=\"flag2\"><img src=\"data:image/png;base64,{flag2}\"></div>\n"
               "</div>\n"
               "<img class=\"logo\" src=\"") +
           logo +
           "\">\n"
           "<h1 class=\"title\">Conversation Transcript</h1>\n"
           "<h2 class=\"date\">{date}</h2>\n"
           "\n"
           "{content}\n"
           "\n"
           "\n"
           "<p class=\"footer\">made with</p>\n"
           "<img class=\"footer_img\" src=\"" +
           logo +
           "\">\n"
           "</body>\n"
           "</html>\n";
  }();
  // The reference stays valid after the call; callers fill in a copy, as the shared text is const.
  return markup;
}

}  // namespace sharedappkit
