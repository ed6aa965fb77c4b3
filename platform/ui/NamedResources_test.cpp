/*
 * Tests lookups by name through bundles for colours, images and nibs. The resource tests write
 * small files under a temporary home, pass the folders to a `Bundle` as an ordered list of roots
 * and check which file, if any, answers. The nib tests write no resource files: they register
 * factories against bundles and check which registration is found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/Bundle.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

namespace fs = std::filesystem;
using files::Bundle;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed before the function returns and a
  // lookup can read it at once.
  std::ofstream(path, std::ios::binary) << text;
}

// Writes an opaque square with `side` pixels on each edge. The tests give competing files
// different sides, so the width of a loaded image tells which file it came from.
void writePng(const fs::path& path, uint32_t side, double r) {
  Image image(side, side, 2);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) image.setPixel(x, y, r, 0, 0, 1);
  auto bytes = image.pngData().resolve();
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class NamedResourcesTest : public platform::ui::testing::UiTest {
 protected:
  // The test framework builds a new fixture for every test, so each has its own home object.
  files::testing::TemporaryHome home_;
  fs::path root(const std::string& name) { return home_.path() / name; }
};

TEST_F(NamedResourcesTest, NamedColoursResolvePerStyleAndRejectWhatTheyCannotRead) {
  // The file lives in a folder that only the second root has, so the lookup
  // must search every root.
  writeText(root("gen") / "other.json", "{}");
  // The last four entries fail at different checks: `#12345` has six characters where seven or
  // nine are needed, `cmyk` is an unknown space, `noLight` lacks the required value and 7 is not
  // an object. The good entries around them must still load.
  writeText(root("res") / "Colors" / "colors.json", R"({
    "basicKeyColor": {"light": "#FFFFFFFF", "dark": "#6b6b6bff"},
    "opaque": {"light": "#102030"},
    "wide": {"light": "#FF000080", "dark": "#00FF0080", "space": "display-p3"},
    "badHex": {"light": "#12345"},
    "badSpace": {"light": "#000000ff", "space": "cmyk"},
    "noLight": {"dark": "#000000ff"},
    "notObject": 7
  })");
  Bundle bundle({root("gen"), root("res")}, nlohmann::json::object());
  const TraitCollection light = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
  const TraitCollection unspecified =
      TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::unspecified);
  const TraitCollection dark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);

  auto key = Color::named("basicKeyColor", bundle, "Colors");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->isDynamic());
  EXPECT_EQ(key->resolvedColor(light), Color::rgba(1, 1, 1, 1));
  // An unspecified style must resolve like light.
  EXPECT_EQ(key->resolvedColor(unspecified), Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(key->resolvedColor(dark), Color::rgba(0x6b / 255.0, 0x6b / 255.0, 0x6b / 255.0, 1));

  auto opaque = Color::named("opaque", bundle, "Colors");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->resolvedColor(dark), Color::rgba(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1))
      << "without a dark value both styles show the light one";

  auto wide = Color::named("wide", bundle, "Colors");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->resolvedColor(light).space(), ColorSpace::displayP3);
  // The alpha digits 80 are 128 in decimal, so the expected alpha is 128 / 255, about 0.502, and
  // not exactly one half.
  EXPECT_EQ(wide->resolvedColor(dark), Color::displayP3(0, 1, 0, 128 / 255.0));

  // The first four names are in the table without a colour, the others are not in it at all;
  // callers get the same empty result for both.
  for (const char* name : {"badHex", "badSpace", "noLight", "notObject", "missing", "../x", ""})
    EXPECT_FALSE(Color::named(name, bundle, "Colors")) << name;
  // The same name was found above, so only the left-out subdirectory can make this lookup fail.
  EXPECT_FALSE(Color::named("basicKeyColor", bundle)) << "no colour file at the top";
}

TEST_F(NamedResourcesTest, AColourFileThatIsNotJsonGivesNoColours) {
  // Both closing braces are missing. The entry for `a` is readable up to that point, yet nothing
  // may be salvaged from a file that fails to parse.
  writeText(root("bad") / "colors.json", "{\"a\": {\"light\": \"#000000ff\"");
  Bundle bundle({root("bad")}, nlohmann::json::object());
  EXPECT_FALSE(Color::named("a", bundle));
}

TEST_F(NamedResourcesTest, NamedImagesAreFoundInTheFirstRootThatHasThem) {
  // `icn_shift` is in both roots with 4 and 6 pixels, `icn_globe` only in the second with 8, so
  // the widths below show both the shadowing and the fallback.
  writePng(root("gen") / "Icons" / "icn_shift@2x.png", 4, 1.0);
  writePng(root("res") / "Icons" / "icn_shift@2x.png", 6, 0.5);
  writePng(root("res") / "Icons" / "icn_globe@2x.png", 8, 0.5);
  Bundle bundle({root("gen"), root("res")}, nlohmann::json::object());
  TraitCollection traits;
  traits.displayScale = 2;

  auto shift = Image::named("icn_shift", bundle, "Icons", traits);
  ASSERT_TRUE(shift);
  EXPECT_EQ(shift->pixelWidth(), 4u) << "the build tree's file shadows the hand-written one";
  auto globe = Image::named("icn_globe", bundle, "Icons", traits);
  ASSERT_TRUE(globe) << "found in the second root";
  EXPECT_EQ(globe->pixelWidth(), 8u);
  EXPECT_EQ(globe->scale(), 2);
  EXPECT_FALSE(Image::named("icn_missing", bundle, "Icons", traits));
  // The folder does exist when followed from either root, so this passes only if the lookup
  // refuses to climb out with `..`.
  EXPECT_FALSE(Image::named("icn_globe", bundle, "../res/Icons", traits));
}

TEST_F(NamedResourcesTest, SidecarsGiveCapInsetsAndTheTemplateMode) {
  writePng(root("res") / "inputViewLeftImage@2x.png", 8, 1.0);
  writeText(root("res") / "inputViewLeftImage.json",
            R"({"capInsets": [10, 12, 14, 16], "renderingMode": "template"})");
  writePng(root("res") / "plain@2x.png", 8, 1.0);
  writePng(root("res") / "broken@2x.png", 8, 1.0);
  // One negative inset spoils the whole sidecar: the valid 1, 2 and 4 must not be applied either,
  // and the image itself must still load.
  writeText(root("res") / "broken.json", R"({"capInsets": [1, 2, -3, 4]})");
  Bundle bundle({root("res")}, nlohmann::json::object());
  TraitCollection traits;
  traits.displayScale = 2;
  auto left = Image::named("inputViewLeftImage", bundle, "", traits);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->capInsets(), (EdgeInsets{10, 12, 14, 16}));
  EXPECT_EQ(left->renderingMode(), ImageRenderingMode::alwaysTemplate);
  auto plain = Image::named("plain", bundle, "", traits);
  EXPECT_EQ(plain->capInsets(), EdgeInsets{});
  EXPECT_EQ(plain->renderingMode(), ImageRenderingMode::automatic);
  auto broken = Image::named("broken", bundle, "", traits);
  ASSERT_TRUE(broken) << "a sidecar that does not read leaves the image as it is";
  EXPECT_EQ(broken->capInsets(), EdgeInsets{});
}

// A view that carries the string its factory was given, so a test can tell which registration
// built it.
class Marker : public View {
 public:
  explicit Marker(std::string origin) : origin(std::move(origin)) {}
  std::string origin;
};

TEST_F(NamedResourcesTest, EachBundleHasItsOwnNibNamespace) {
  fs::create_directories(root("keys"));
  fs::create_directories(root("toolbar"));
  Bundle keys({root("keys"), root("res")}, nlohmann::json::object());
  Bundle toolbar({root("toolbar")}, nlohmann::json::object());
  // Returns a nib factory that holds its own copy of `origin`; the three registrations below
  // differ only in that string and in their bundle.
  auto factory = [](std::string origin) {
    return [origin](NibLoadContext& nib) {
      return std::vector<std::shared_ptr<Responder>>{nib.make<Marker>(origin)};
    };
  };
  Nib::registerNib("KeyHighlightView", factory("keys"), keys);
  Nib::registerNib("KeyHighlightView", factory("toolbar"), toolbar);
  // Without a bundle argument the registration goes to the main bundle's namespace, as the lookups
  // below confirm.
  Nib::registerNib("KeyHighlightView", factory("main"));

  auto originOf = [](const std::vector<std::shared_ptr<Responder>>& objects) {
    return std::dynamic_pointer_cast<Marker>(objects.at(0))->origin;
  };
  EXPECT_EQ(originOf(Nib::instantiate("KeyHighlightView", nullptr, keys)), "keys");
  EXPECT_EQ(originOf(Nib::instantiate("KeyHighlightView", nullptr, toolbar)), "toolbar");
  EXPECT_EQ(originOf(Nib::instantiate("KeyHighlightView")), "main");
  EXPECT_EQ(originOf(Nib::instantiate("KeyHighlightView", nullptr, Bundle::main())), "main")
      << "the main bundle named explicitly is the same namespace";
  // A separate bundle object that shares only the first root with `keys`. Finding the nib through
  // it shows that neither object identity nor the later roots are part of the key.
  Bundle sameRoot({root("keys")}, nlohmann::json::object());
  EXPECT_TRUE(Nib::contains("KeyHighlightView", sameRoot)) << "keyed by the first root";
  EXPECT_FALSE(Nib::contains("KeyOptionsView", keys));
}

TEST(NamedResourcesDeathTest, ANibMissingFromTheBundleStopsTheProcess) {
  Bundle other({fs::temp_directory_path() / "no-such-bundle"}, nlohmann::json::object());
  // Registered for the main bundle only, so the lookup through `other` must not fall back to it.
  Nib::registerNib("KeyOptionsView",
                   [](NibLoadContext&) { return std::vector<std::shared_ptr<Responder>>{}; });
  // The statement runs in a child process, so its death does not end the test run. The last
  // argument is a pattern for the child's stderr, which must therefore name the nib.
  EXPECT_DEATH(Nib::instantiate("KeyOptionsView", nullptr, other), "KeyOptionsView");
}

}  // namespace
}  // namespace platform::ui
