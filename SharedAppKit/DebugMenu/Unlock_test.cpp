/*
 * Checks the unlock rules at several levels: the verifier's text form and its limits, agreement of
 * key and marker with Python's hashlib and hmac, the isUnlocked decision over a table of stored
 * values, and the parsing of unlock times. The tests that need a verifier share one, so its key is
 * derived once for all of them. Calls to matches and the second verifier in the table test each
 * cost another derivation.
 */
#include "SharedAppKit/DebugMenu/Unlock.h"

#include <gtest/gtest.h>

#include "platform/crypto/AesCbc.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit::debugmenu {
namespace {

// One verifier for the dummy password, made once: PBKDF2 is slow on purpose.
const PasswordVerifier& verifier() {
  // 100000 is kMinimumIterations. With a lower count make would still return a verifier, but parse
  // would refuse its text.
  static const PasswordVerifier made = *PasswordVerifier::make("pw", 100000);
  return made;
}

TEST(UnlockTest, VerifierTextRoundTripsAndRejectsWeakForms) {
  const std::string text = verifier().text();
  auto parsed = PasswordVerifier::parse(text);
  ASSERT_TRUE(parsed);
  // Equal keys show that the hex survives the round trip. The matches calls below derive anew from
  // the parsed salt and iteration count, so those fields must survive too.
  EXPECT_EQ(parsed->key, verifier().key);
  EXPECT_TRUE(parsed->matches("pw"));
  EXPECT_FALSE(parsed->matches("pW"));
  EXPECT_FALSE(parsed->matches(""));

  // 32 hex digits are 16 bytes, exactly kMinimumSaltBytes, so the texts built with it fail for the
  // reason noted beside them and not for a short salt.
  const std::string salt16 = "00112233445566778899aabbccddeeff";
  for (const std::string& bad : {
           std::string("pbkdf2-sha512$99999$") + salt16 + "$00",      // too few iterations
           std::string("pbkdf2-sha512$100000$00112233$00"),           // salt too short
           std::string("pbkdf2-sha512$100000$") + salt16 + "$",       // no key
           std::string("pbkdf2-sha256$100000$") + salt16 + "$00",     // other scheme
           std::string("pbkdf2-sha512$1e6$") + salt16 + "$00",        // not decimal
           std::string("pbkdf2-sha512$100000$") + salt16 + "$0",      // odd digits
           std::string("pbkdf2-sha512$100000$") + salt16 + "$00$00",  // extra part
           std::string("pbkdf2-sha512$100000$0x") + salt16 + "$00",   // prefixed
           std::string(""),
       })
    EXPECT_FALSE(PasswordVerifier::parse(bad)) << bad;
  // The counterpart to the bad forms: the same salt and the lowest iteration count pass, and a key
  // of one byte is enough for parse.
  EXPECT_TRUE(PasswordVerifier::parse("pbkdf2-sha512$100000$" + salt16 + "$00"));
}

TEST(UnlockTest, PythonAgreesWithTheVerifierAndTheMarker) {
  const std::string text = verifier().text();
  const std::string marker = unlockMarker(verifier(), "1798761600.000000");
  // The script stands inside single quotes on the command line, so it may use only double quotes
  // itself. The verifier text is single-quoted too, because the shell would otherwise expand its
  // "$" separators.
  const std::string script =
      "import hashlib, hmac, sys\n"
      "scheme, n, salt, key = sys.argv[1].split(\"$\")\n"
      "assert scheme == \"pbkdf2-sha512\"\n"
      "k = hashlib.pbkdf2_hmac(\"sha512\", b\"pw\", bytes.fromhex(salt), int(n), "
      "len(bytes.fromhex(key)))\n"
      "print(k.hex() == key)\n"
      "print(hmac.new(k, b\"debugmenu|1798761600.000000\", hashlib.sha256).hexdigest())\n";
  const auto out =
      platform::files::testing::commandOutput("python3 -c '" + script + "' '" + text + "'");
  // The first line says that Python derived the same key from the password; the second is its HMAC
  // under that key, which must equal the marker.
  EXPECT_EQ(out, "True\n" + marker);
}

TEST(UnlockTest, TheUnlockTable) {
  const std::string verifierText = verifier().text();
  // A fresh salt gives another key even for the same password, so a marker made under the first
  // verifier no longer matches: changing the verifier locks the menu again.
  const auto other = *PasswordVerifier::make("pw", 100000);  // same password, new salt
  const std::string time = formatUnlockTime(1000);
  const std::string marker = unlockMarker(verifier(), time);
  using Text = std::optional<std::string>;
  struct Case {
    const char* what;
    Text marker, timestamp, verifier;
    double now;
    bool unlocked;
  };
  // The rows with a garbage, NaN or trailing-character time carry a marker computed over that very
  // text. The marker check therefore passes, and the refusal has to come from parseUnlockTime. The
  // row with the edited time keeps the old marker instead, so there the marker check refuses.
  for (const Case& c : {
           Case{"just unlocked", marker, time, verifierText, 1000, true},
           Case{"a day later", marker, time, verifierText, 1000 + 86400, true},
           Case{"a day and a second later", marker, time, verifierText, 1000 + 86401, false},
           Case{"unlock time in the future", marker, time, verifierText, 10, true},
           Case{"no timestamp", marker, std::nullopt, verifierText, 1000, false},
           Case{"no marker", std::nullopt, time, verifierText, 1000, false},
           Case{"garbage timestamp", unlockMarker(verifier(), "soon"), Text("soon"), verifierText,
                1000, false},
           Case{"NaN timestamp", unlockMarker(verifier(), "nan"), Text("nan"), verifierText, 1000,
                false},
           Case{"trailing characters", unlockMarker(verifier(), time + "x"), time + "x",
                verifierText, 1000, false},
           Case{"marker edited", Text(std::string(marker.size(), '0')), time, verifierText, 1000,
                false},
           Case{"the old fast digest as marker", Text(std::string(128, 'a')), time, verifierText,
                1000, false},
           Case{"timestamp edited to extend", marker, formatUnlockTime(90000), verifierText, 90000,
                false},
           Case{"verifier changed", marker, time, other.text(), 1000, false},
           Case{"no verifier configured", marker, time, std::nullopt, 1000, false},
           Case{"malformed verifier", marker, time, Text("pw"), 1000, false},
       }) {
    EXPECT_EQ(isUnlocked(c.marker, c.timestamp, c.verifier, c.now), c.unlocked) << c.what;
  }
}

TEST(UnlockTest, UnlockTimesParseOnlyWholeFiniteNumbers) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // " 1" fails because from_chars skips no leading space, and "1e400" because it is out of range
  // for a double.
  for (const Case& c :
       {Case{"1798761600.5", 1798761600.5}, Case{"-5", -5.0}, Case{"0", 0.0},
        Case{" 1", std::nullopt}, Case{"1 ", std::nullopt}, Case{"", std::nullopt},
        Case{"inf", std::nullopt}, Case{"nan", std::nullopt}, Case{"1e400", std::nullopt}})
    EXPECT_EQ(parseUnlockTime(c.text), c.value) << c.text;
  // Exact equality is fair here: .25 has an exact binary form and fits in the six decimals that
  // formatUnlockTime writes.
  EXPECT_EQ(parseUnlockTime(formatUnlockTime(1798761600.25)), 1798761600.25);
}

}  // namespace
}  // namespace sharedappkit::debugmenu
