/*
 * Checks the value types around a text translation: conversion of providers and footers,
 * comparison of genders and word classes, result descriptions, and the choice of a side by
 * position. Most tests run a table of rows through one assertion and add a trace where a failure
 * would not show its row. The translations are built with the plain factory and dialects from the
 * shared table, so no service or parser takes part.
 */
#include "TranslationKit/Translation/TextTranslation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/MultipartTranslation.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "TranslationKit/Translation/TranslationDirection.h"

namespace translationkit {
namespace {

using Provider = TextTranslation::Provider;
using Footer = TextTranslation::Footer;
using Gender = TextTranslation::Gender;
using WordClass = TextTranslation::WordClass;

// Returns a reference into the shared dialect table; the factories that take a Dialect by value
// make their own copy.
const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// Matching has to be exact. "google" is only the start of "googlev2", "Microsoft" differs in one
// capital, and "quorvex" is a case name rather than a raw value, so all three must give no
// provider.
TEST(TextTranslationTest, ProviderAndFooterReadOnlyTheirExactRawValues) {
  const struct {
    const char* text;
    std::optional<Provider> provider;
  } providers[] = {
      {"", Provider::quorvex},
      {"googlev2", Provider::externalEngineA},
      {"microsoft", Provider::externalEngineB},
      {"google", std::nullopt},
      {"Microsoft", std::nullopt},
      {" ", std::nullopt},
      {"quorvex", std::nullopt},
  };
  for (const auto& row : providers) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(fromString<Provider>(row.text), row.provider);
    // Only rows with a provider can be turned back into text, which checks the round trip.
    if (row.provider) {
      EXPECT_EQ(rawValue(*row.provider), row.text);
    }
  }
  EXPECT_EQ(fromString<Footer>("translated_by"), Footer::translatedBy);
  EXPECT_EQ(fromString<Footer>("rating"), Footer::rating);
  // The case name is refused where the raw value "translated_by" is accepted.
  EXPECT_EQ(fromString<Footer>("translatedBy"), std::nullopt);
  // A provider must hash exactly as its raw value does as a string_view.
  EXPECT_EQ(std::hash<Provider>{}(Provider::quorvex), std::hash<std::string_view>{}(""));
}

// An other never equals a named case, even if its payload looks like a code for it, as "f" does
// for female. Payloads are compared by canonical form, so the single character U+00E9 equals e
// followed by U+0301.
TEST(TextTranslationTest, GenderComparesCasesAndCanonicalPayloads) {
  const struct {
    Gender a;
    Gender b;
    bool equal;
  } rows[] = {
      {Gender::other("f"), Gender::female(), false},
      {Gender::female(), Gender::female(), true},
      {Gender::female(), Gender::male(), false},
      {Gender::other("x"), Gender::other("x"), true},
      {Gender::other("\u00e9"), Gender::other("e\u0301"), true},
      {Gender::other("x"), Gender::other("y"), false},
      {Gender::other(""), Gender::neuter(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.a.otherValue() + " / " + row.b.otherValue());
    // Both directions are checked, since equality must be symmetric.
    EXPECT_EQ(row.a == row.b, row.equal);
    EXPECT_EQ(row.b == row.a, row.equal);
  }
}

TEST(TextTranslationTest, WordClassOrder) {
  // The list is written in the expected order: the named classes, then the others by code point,
  // with "é" after the ASCII words.
  const std::vector<WordClass> ascending = {
      WordClass::adjective(),     WordClass::noun(),           WordClass::verb(),
      WordClass::other("adverb"), WordClass::other("article"), WordClass::other("\u00e9"),
  };
  // Compares all 36 pairs, including each element with itself. Position alone gives the expected
  // answer: i below j means less, and i equal to j means equal, so the test catches an ordering
  // that disagrees with equality.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
      EXPECT_EQ(ascending[i] < ascending[j], i < j);
      EXPECT_EQ(ascending[i] == ascending[j], i == j);
    }
  }
  EXPECT_FALSE(WordClass::adjective() < WordClass::adjective());
  // Canonically equal payloads are one class, neither below the other.
  EXPECT_EQ(WordClass::other("\u00e9"), WordClass::other("e\u0301"));
  // If the ordering compared raw bytes, the decomposed form would start with the letter e (0x65)
  // and sort below 0xC3, although equality calls the two the same.
  EXPECT_FALSE(WordClass::other("e\u0301") < WordClass::other("\u00e9"));
}

// The rows cover ordinary texts, empty texts that leave only the separators, and a source text
// containing the arrow, which must come through unchanged.
TEST(TextTranslationResultTest, Descriptions) {
  const struct {
    DialectKey source;
    DialectKey target;
    const char* sourceText;
    const char* targetText;
    const char* description;
  } rows[] = {
      {DialectKey::en_us, DialectKey::pt_br, "house", "casa", "en-US -> pt-BR : house -> casa"},
      {DialectKey::en_us, DialectKey::de, "", "", "en-US -> de :  -> "},
      {DialectKey::auto_, DialectKey::de, "a -> b", "c", "auto -> de : a -> b -> c"},
  };
  for (const auto& row : rows) {
    const TextTranslationResult result(TextTranslation::plain(row.sourceText, dialect(row.source)),
                                       TextTranslation::plain(row.targetText, dialect(row.target)),
                                       std::nullopt, std::nullopt, nlohmann::json::object());
    EXPECT_EQ(result.description(), row.description);
  }

  const auto source = TextTranslation::plain("house", dialect(DialectKey::en_us));
  // With no targets both lists are still printed, as empty brackets.
  EXPECT_EQ(MultiTargetTextTranslationResult(source, {}, nlohmann::json::object()).description(),
            "en-US -> [] : house -> []");
  const MultiTargetTextTranslationResult two(
      source,
      {TextTranslation::plain("Haus", dialect(DialectKey::de)),
       TextTranslation::plain("maison", dialect(DialectKey::fr_fr))},
      nlohmann::json::object());
  // Keys and texts appear in the order in which the targets were given, and French prints with its
  // region because its key is fr_fr.
  EXPECT_EQ(two.description(), R"(en-US -> ["de", "fr-FR"] : house -> ["Haus", "maison"])");
}

// The same function name serves text and multipart results. The two sides carry different texts or
// dialects, so picking the wrong one fails the assertion.
TEST(TextTranslationResultTest, TranslationForPositionPicksTheSide) {
  const TextTranslationResult text(TextTranslation::plain("house", dialect(DialectKey::en_us)),
                                   TextTranslation::plain("Haus", dialect(DialectKey::de)),
                                   std::nullopt, std::nullopt, nlohmann::json::object());
  EXPECT_EQ(translationForPosition(text, TranslationPosition::source).text(), "house");
  EXPECT_EQ(translationForPosition(text, TranslationPosition::target).text(), "Haus");

  // Multipart sides map part names to texts; both use the part "a", so only the side can make the
  // difference.
  const MultipartTranslationResult multipart(
      MultipartTranslation({{"a", "house"}}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"a", "Haus"}}, dialect(DialectKey::de)), nlohmann::json::object());
  EXPECT_EQ(translationForPosition(multipart, TranslationPosition::source).data().at("a"), "house");
  EXPECT_EQ(translationForPosition(multipart, TranslationPosition::target).dialect().key(),
            DialectKey::de);
}

// Named genders map to fixed keys, while an other returns its payload as the key. Note that
// neuter's key ends in "neutral".
TEST(TextTranslationTest, GendersNameTheirArticleText) {
  struct Case {
    Gender gender;
    const char* key;
  };
  // The temporary vector lives until the loop ends because the range binds to it directly.
  for (const Case& c : std::vector<Case>{{Gender::female(), "article_female"},
                                         {Gender::male(), "article_male"},
                                         {Gender::neuter(), "article_neutral"},
                                         {Gender::other("article_common"), "article_common"},
                                         {Gender::other(""), ""}})
    EXPECT_EQ(c.gender.localizationKey(), c.key);
}

}  // namespace
}  // namespace translationkit
