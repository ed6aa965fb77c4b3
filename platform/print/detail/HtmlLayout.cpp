/*
 * Lays HTML out with litehtml, records the drawing calls that result, and replays them one page at
 * a time with cairo. The HtmlLayout constructor renders the markup and has litehtml draw the whole
 * document once; the callbacks of Container append a DrawCommand for each call. Page breaks are
 * then chosen from the recorded leaves, and drawPage replays the commands that meet its slice in
 * their recorded order. Text commands hold bare pointers to fonts owned by the Container, so
 * commands and fonts must live equally long.
 */
#include "platform/print/detail/HtmlLayout.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <litehtml.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"

namespace platform::print::detail {

namespace {

// HTML's usual block defaults; the library ships none of its own.
constexpr const char* masterStyleSheet = R"(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer,
article, section, nav, aside, main, figure, figcaption { display: block; }
head, style, script, title, link, meta, base, noscript, template { display: none; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
body { margin: 8px; }
p { margin: 1em 0; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4, h5, h6 { margin: 1.33em 0; font-weight: bold; }
b, strong { font-weight: bold; }
i, em { font-style: italic; }
ul, ol { margin: 1em 0; padding-left: 40px; }
pre { white-space: pre; }
br { display: block; }
)";

// Builds one font map on first use and shares it between all layouts for the life of the process.
// The FreeType kind is asked for because only a fontconfig-based map can take the configuration
// set below.
PangoFontMap* fontMap() {
  static PangoFontMap* map = [] {
    PangoFontMap* made = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (auto file = files::Bundle::main().pathForResource("fonts", "conf", "print")) {
      FcConfig* config = FcConfigCreate();
      // If the configuration cannot be parsed or its fonts cannot be built, the map stays on
      // fontconfig's default configuration.
      if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file->c_str()), FcTrue) &&
          FcConfigBuildFonts(config)) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(made), config);
      }
      // The font map holds its own reference after set_config, so this drops only the local one,
      // on success and on failure alike.
      FcConfigDestroy(config);
    }
    return made;
  }();
  return map;
}

PangoContext* makeContext() {
  PangoContext* context = pango_font_map_create_context(fontMap());
  cairo_font_options_t* options = cairo_font_options_create();
  // Without hinting, glyph advances are not rounded to whole device pixels, so a word measured
  // during layout keeps its width when it is drawn into the PDF.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  return context;
}

// A font as litehtml knows it: the handle given out by create_font is the address of this object.
// The widths map remembers measured texts for text_width.
struct Font {
  PangoFontDescription* description = nullptr;
  litehtml::font_metrics metrics;
  unsigned decoration = 0;
  std::unordered_map<std::string, int> widths;
};

bool sameColor(const litehtml::web_color& a, const litehtml::web_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void setColor(cairo_t* cr, const litehtml::web_color& color) {
  cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                        color.alpha / 255.0);
}

// Replaces the current path's end with a closed rectangle whose corners are quarter circles. Each
// corner takes the smaller of its two radii, held to half the shorter side so that neighbouring
// arcs cannot overlap: a 40 × 10 box with radius 8 gets corners of radius 5. A zero radius leaves
// a square corner. The caller fills, strokes or clips the path.
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h,
                      const litehtml::border_radiuses& r) {
  const double limit = std::min(w, h) / 2;
  auto radius = [&](int a, int b) { return std::clamp(double(std::min(a, b)), 0.0, limit); };
  const double tl = radius(r.top_left_x, r.top_left_y);
  const double tr = radius(r.top_right_x, r.top_right_y);
  const double br = radius(r.bottom_right_x, r.bottom_right_y);
  const double bl = radius(r.bottom_left_x, r.bottom_left_y);
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x + tl, y);
  cairo_line_to(cr, x + w - tr, y);
  if (tr > 0) cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
  cairo_line_to(cr, x + w, y + h - br);
  if (br > 0) cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
  cairo_line_to(cr, x + bl, y + h);
  if (bl > 0) cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
  cairo_line_to(cr, x, y + tl);
  if (tl > 0) cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

struct SurfaceCloser {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::shared_ptr<cairo_surface_t>;

// A copy that cairo owns, so that the PDF may read it after the image is
// gone.
Surface surfaceOf(const ui::Image& image) {
  const int w = static_cast<int>(image.pixelWidth());
  const int h = static_cast<int>(image.pixelHeight());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo requires a flush before the pixels are touched directly and mark_dirty afterwards, or it
  // may go on using stale contents.
  cairo_surface_flush(surface);
  unsigned char* to = cairo_image_surface_get_data(surface);
  const int toStride = cairo_image_surface_get_stride(surface);
  const auto* from = reinterpret_cast<const unsigned char*>(image.data());
  // The rows are copied one by one because the two strides may differ. Four bytes per pixel are
  // taken over without conversion, so the image must already hold its pixels in cairo's ARGB32
  // form.
  for (int row = 0; row < h; ++row)
    std::memcpy(to + size_t(row) * toStride, from + size_t(row) * image.stride(), size_t(w) * 4);
  cairo_surface_mark_dirty(surface);
  return Surface(surface, SurfaceCloser());
}

}  // namespace

// One side of a border. The library's own type leaves its style unset when
// made empty, so it is copied field by field only where it was filled.
struct Side {
  int width = 0;
  litehtml::border_style style = litehtml::border_style_none;
  litehtml::web_color color;
};

Side sideOf(const litehtml::border& border) { return {border.width, border.style, border.color}; }

struct Borders {
  Side left, top, right, bottom;
  litehtml::border_radiuses radius;
};

// A tagged record: replay reads only the fields that its kind uses. For an image, box is the
// rounded area it is clipped to, while imageBox is the rectangle the picture is scaled into, and
// the two need not coincide.
struct DrawCommand {
  enum class Kind { text, fill, image, border, pushClip, popClip };
  Kind kind = Kind::fill;
  int top = 0;
  int bottom = 0;
  bool leaf = false;
  std::string text;
  const Font* font = nullptr;
  litehtml::web_color color;
  litehtml::position box;
  litehtml::border_radiuses radius;
  Surface surface;
  litehtml::position imageBox;
  Borders borders;
};

// The host that litehtml calls back into. While parsing and rendering it answers questions about
// fonts, text widths and image sizes; while drawing it paints nothing and only appends to
// commands. The drawing handle that litehtml passes along is therefore ignored.
class HtmlLayout::Container final : public litehtml::document_container {
 public:
  Container(const MarkupTextPrintFormatter& formatter, int width)
      : loader_(formatter.imageLoader), width_(width), context_(makeContext()) {}
  ~Container() {
    // The document goes first because litehtml calls delete_font on its container while it is
    // being destroyed, and the container must still be whole then.
    document.reset();
    for (auto& font : fonts_) pango_font_description_free(font->description);
    g_object_unref(context_);
  }

  litehtml::document::ptr document;
  std::vector<DrawCommand> commands;

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    auto font = std::make_unique<Font>();
    font->description = pango_font_description_new();
    std::string families;
    litehtml::string_vector names;
    litehtml::split_string(faceName ? faceName : "", names, ",");
    // Turns the CSS family list into the comma-separated list Pango expects, without quotes or
    // blank entries: "Open Sans", Arial becomes Open Sans,Arial. The order is kept, since it
    // states the preference.
    for (auto name : names) {
      litehtml::trim(name);
      if (name.size() >= 2 && (name.front() == '"' || name.front() == '\''))
        name = name.substr(1, name.size() - 2);
      if (name.empty()) continue;
      if (!families.empty()) families += ",";
      families += name;
    }
    if (families.empty()) families = "Nimbus Sans";
    pango_font_description_set_family(font->description, families.c_str());
    // An absolute size is in device units rather than points, so no resolution is applied: 16
    // becomes 16 × 1024 Pango units. Sizes below 1 are raised to 1.
    pango_font_description_set_absolute_size(font->description, std::max(size, 1) * PANGO_SCALE);
    pango_font_description_set_weight(font->description,
                                      static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(font->description, italic == litehtml::fontStyleItalic
                                                            ? PANGO_STYLE_ITALIC
                                                            : PANGO_STYLE_NORMAL);
    font->decoration = decoration;
    PangoFontMetrics* metrics = pango_context_get_metrics(context_, font->description, nullptr);
    // Metrics are rounded to whole pixels because litehtml lays out in integers: an ascent of 15.5
    // becomes 16. The height is the sum of the rounded parts, so that the baseline computed in
    // replay agrees with the line box.
    font->metrics.ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
    font->metrics.descent = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
    font->metrics.height = font->metrics.ascent + font->metrics.descent;
    pango_font_metrics_unref(metrics);
    // An estimate, not a measurement: an ascent of 15 gives an x-height of 7.
    font->metrics.x_height = std::max(1, font->metrics.ascent / 2);
    font->metrics.draw_spaces = decoration != litehtml::font_decoration_none;
    if (fm) *fm = font->metrics;
    // Each font is held by its own pointer, so its address, which serves as the handle, stays
    // valid when the vector grows.
    fonts_.push_back(std::move(font));
    return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
  }
  // Fonts live as long as the recorded calls that use them.
  void delete_font(litehtml::uint_ptr) override {}

  // Measures a text once per font and remembers the result. A null font or text has no width.
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font || !text) return 0;
    auto cached = font->widths.find(text);
    if (cached != font->widths.end()) return cached->second;
    PangoLayout* layout = layoutFor(text, *font);
    int width = 0;
    pango_layout_get_size(layout, &width, nullptr);
    g_object_unref(layout);
    // Rounded up so that a word never gets less room than it needs: 20.3 pixels become 21.
    const int pixels = static_cast<int>(std::ceil(double(width) / PANGO_SCALE));
    font->widths.emplace(text, pixels);
    return pixels;
  }

  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                 litehtml::web_color color, const litehtml::position& pos) override {
    DrawCommand command;
    command.kind = DrawCommand::Kind::text;
    // The text is copied because the command is replayed long after this call has returned.
    command.text = text ? text : "";
    command.font = reinterpret_cast<Font*>(handle);
    command.color = color;
    command.box = pos;
    command.top = pos.top();
    command.bottom = pos.bottom();
    // Marks the word as something a page break should not pass through.
    command.leaf = true;
    commands.push_back(std::move(command));
  }

  // One point counts as one pixel, and a pixel is later drawn as one PDF point, so text set at
  // 12pt comes out at 12 points.
  int pt_to_px(int pt) const override { return pt; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "Nimbus Sans"; }

  // The marker is not a leaf, so a page break may pass through it; each of the two pages then
  // shows its own part.
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
    DrawCommand command;
    command.kind = DrawCommand::Kind::fill;
    command.color = marker.color;
    command.box = marker.pos;
    command.top = marker.pos.top();
    command.bottom = marker.pos.bottom();
    commands.push_back(std::move(command));
  }

  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) override {
    (void)imageFor(src);
  }
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                      litehtml::size& sz) override {
    auto image = imageFor(src);
    // A picture that cannot be had takes no room in the layout.
    if (!image) {
      sz.width = sz.height = 0;
      return;
    }
    const auto size = image->size();
    sz.width = static_cast<int>(std::lround(size.width));
    sz.height = static_cast<int>(std::lround(size.height));
  }

  void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
    DrawCommand fill;
    fill.kind = DrawCommand::Kind::fill;
    fill.color = bg.color;
    fill.box = bg.clip_box;
    fill.radius = bg.border_radius;
    fill.top = bg.clip_box.top();
    fill.bottom = bg.clip_box.bottom();
    // The root element's colour is left out, so the paper itself is not painted. Fully transparent
    // colours are dropped as well, since they would only lengthen the command list.
    if (bg.color.alpha > 0 && !bg.is_root) commands.push_back(fill);
    if (bg.image.empty()) return;
    // A surface of its own per drawing: cairo lists one surface drawn twice
    // on a page twice in the page's resources, under one name.
    auto loaded = imageFor(bg.image.c_str());
    if (!loaded) return;
    Surface surface = surfaceOf(*loaded);
    // The copy carries over the clip box and the radius, so the picture gets the same rounded
    // corners as the colour beneath it.
    DrawCommand image = fill;
    image.kind = DrawCommand::Kind::image;
    image.surface = std::move(surface);
    image.imageBox =
        litehtml::position(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
    image.leaf = true;
    // The extent covers both boxes: a clip box from 100 to 150 with a picture from 90 to 140 gives
    // 90 to 150. Page breaks then avoid the whole range.
    image.top = std::min(bg.clip_box.top(), image.imageBox.top());
    image.bottom = std::max(bg.clip_box.bottom(), image.imageBox.bottom());
    commands.push_back(std::move(image));
  }

  void draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                    const litehtml::position& pos, bool) override {
    DrawCommand command;
    command.kind = DrawCommand::Kind::border;
    command.borders = {sideOf(borders.left), sideOf(borders.top), sideOf(borders.right),
                       sideOf(borders.bottom), borders.radius};
    command.box = pos;
    command.top = pos.top();
    command.bottom = pos.bottom();
    commands.push_back(std::move(command));
  }

  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    switch (tt) {
      case litehtml::text_transform_uppercase:
        text = text::uppercased(text);
        break;
      case litehtml::text_transform_lowercase:
        text = text::lowercased(text);
        break;
      case litehtml::text_transform_capitalize:
        text = text::capitalized(text);
        break;
      default:
        break;
    }
  }
  // Linked style sheets are never fetched.
  void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override {
    text.clear();
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool,
                bool) override {
    DrawCommand command;
    command.kind = DrawCommand::Kind::pushClip;
    command.box = pos;
    command.radius = radius;
    // The unlimited extent makes drawPage replay every clip command on every page. If a page
    // skipped one half of a pair, cairo's saves and restores would no longer balance.
    command.top = INT_MIN;
    command.bottom = INT_MAX;
    commands.push_back(std::move(command));
  }
  void del_clip() override {
    DrawCommand command;
    command.kind = DrawCommand::Kind::popClip;
    command.top = INT_MIN;
    command.bottom = INT_MAX;
    commands.push_back(std::move(command));
  }
  void get_client_rect(litehtml::position& client) const override {
    // The height is practically unbounded because pages are cut only after layout. A quarter of
    // INT_MAX leaves litehtml room to add offsets without overflowing an int.
    client = litehtml::position(0, 0, width_, INT_MAX / 4);
  }
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t*, const litehtml::string_map&,
      const std::shared_ptr<litehtml::document>&) override {
    // Null tells litehtml to create its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_print;
    media.width = media.device_width = width_;
    // No page height is known to the style sheet: a media query such as min-height: 1px does not
    // match.
    media.height = media.device_height = 0;
    media.color = 8;
    media.resolution = 72;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

  // Replays one command.
  void replay(cairo_t* cr, const DrawCommand& command) const {
    switch (command.kind) {
      case DrawCommand::Kind::text: {
        if (!command.font) return;
        PangoLayout* layout = layoutFor(command.text.c_str(), *command.font);
        const int baseline = pango_layout_get_baseline(layout);
        setColor(cr, command.color);
        // Pango places a layout by its top, so the text's own baseline is subtracted from the
        // baseline of the line box. With a box bottom of 120, a descent of 4 and a layout baseline
        // of 15.5, the top lands at 100.5. Going by the baseline keeps words level even when a
        // substitute font has another ascent.
        cairo_move_to(
            cr, command.box.x,
            command.box.bottom() - command.font->metrics.descent - double(baseline) / PANGO_SCALE);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        return;
      }
      case DrawCommand::Kind::fill:
        setColor(cr, command.color);
        roundedRectangle(cr, command.box.x, command.box.y, command.box.width, command.box.height,
                         command.radius);
        cairo_fill(cr);
        return;
      case DrawCommand::Kind::image: {
        const auto& box = command.imageBox;
        const int w = cairo_image_surface_get_width(command.surface.get());
        const int h = cairo_image_surface_get_height(command.surface.get());
        if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0) return;
        // The save and restore keep this clip and scaling from reaching the commands that follow.
        cairo_save(cr);
        roundedRectangle(cr, command.box.x, command.box.y, command.box.width, command.box.height,
                         command.radius);
        cairo_clip(cr);
        cairo_translate(cr, box.x, box.y);
        // Maps picture pixels onto the box: a picture 200 pixels wide in a box 100 wide is drawn
        // at a scale of 0.5.
        cairo_scale(cr, double(box.width) / w, double(box.height) / h);
        cairo_set_source_surface(cr, command.surface.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
      }
      case DrawCommand::Kind::border:
        drawBorders(cr, command.borders, command.box);
        return;
      case DrawCommand::Kind::pushClip:
        cairo_save(cr);
        roundedRectangle(cr, command.box.x, command.box.y, command.box.width, command.box.height,
                         command.radius);
        cairo_clip(cr);
        return;
      case DrawCommand::Kind::popClip:
        cairo_restore(cr);
        return;
    }
  }

 private:
  // Asks the loader once per source and remembers the answer, including a missing picture, so a
  // failed source is not tried again when litehtml asks for its size and later draws it. A picture
  // with no pixels counts as missing.
  std::shared_ptr<const ui::Image> imageFor(const char* src) {
    const std::string key = src ? src : "";
    auto found = images_.find(key);
    if (found == images_.end()) {
      std::shared_ptr<const ui::Image> image;
      if (loader_) image = loader_(key);
      if (image && (image->pixelWidth() == 0 || image->pixelHeight() == 0)) image = nullptr;
      found = images_.emplace(key, std::move(image)).first;
    }
    return found->second;
  }

  // Used both for measuring and for drawing, so that the two agree. The caller owns the layout and
  // must unref it.
  PangoLayout* layoutFor(const char* text, const Font& font) const {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, font.description);
    pango_layout_set_text(layout, text, -1);
    return layout;
  }

  // Draws four equal sides as one outline, which can follow rounded corners, and differing sides
  // as separate rectangles, which ignore the radius.
  static void drawBorders(cairo_t* cr, const Borders& borders, const litehtml::position& box) {
    const auto& b = borders;
    const bool uniform = b.left.width == b.top.width && b.top.width == b.right.width &&
                         b.right.width == b.bottom.width && sameColor(b.left.color, b.top.color) &&
                         sameColor(b.top.color, b.right.color) &&
                         sameColor(b.right.color, b.bottom.color) && b.left.style == b.top.style &&
                         b.top.style == b.right.style && b.right.style == b.bottom.style;
    // Styles other than none and hidden are all drawn as solid lines.
    auto visible = [](const Side& side) {
      return side.width > 0 && side.style != litehtml::border_style_none &&
             side.style != litehtml::border_style_hidden;
    };
    if (uniform) {
      if (!visible(b.top)) return;
      const double w = b.top.width;
      setColor(cr, b.top.color);
      litehtml::border_radiuses inner = b.radius;
      // A stroke spreads evenly to both sides of its path, so the path is moved inwards by half
      // the width. A border of 4 on a box from 0 to 100 runs along 2 and 98 and covers exactly 0
      // to 4 and 96 to 100.
      roundedRectangle(cr, box.x + w / 2, box.y + w / 2, box.width - w, box.height - w, inner);
      cairo_set_line_width(cr, w);
      cairo_stroke(cr);
      return;
    }
    auto side = [&](const Side& border, double x, double y, double w, double h) {
      if (!visible(border)) return;
      setColor(cr, border.color);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
    };
    // The order decides the corners: left and right are painted last and cover the ends of top and
    // bottom.
    side(b.top, box.x, box.y, box.width, b.top.width);
    side(b.bottom, box.x, box.bottom() - b.bottom.width, box.width, b.bottom.width);
    side(b.left, box.x, box.y, b.left.width, box.height);
    side(b.right, box.right() - b.right.width, box.y, b.right.width, box.height);
  }

  ImageLoader loader_;
  int width_;
  PangoContext* context_;
  std::vector<std::unique_ptr<Font>> fonts_;
  std::unordered_map<std::string, std::shared_ptr<const ui::Image>> images_;
};

HtmlLayout::HtmlLayout(const MarkupTextPrintFormatter& formatter, int width, int pageHeight)
    : container_(std::make_unique<Container>(formatter, width)), width_(width) {
  static litehtml::context context;
  static std::once_flag loaded;
  // The context is shared by all layouts, so the default styles must be loaded into it just once,
  // even when the first layouts are made on several threads.
  std::call_once(loaded, [] { context.load_master_stylesheet(masterStyleSheet); });
  // Parsing already calls back into the container, for instance to create fonts, so the container
  // must exist before the document does.
  container_->document =
      litehtml::document::createFromUTF8(formatter.markupText.c_str(), container_.get(), &context);
  int height = 0;
  if (container_->document) {
    container_->document->render(width);
    litehtml::position everything(0, 0, width, INT_MAX / 4);
    // One drawing with a clip as tall as the client area records the whole document; nothing
    // reaches a page until drawPage. Rendering has to come first, as it gives the elements their
    // positions.
    container_->document->draw(0, 0, 0, &everything);
    height = std::max(0, container_->document->height());
  }

  // Each break moves up to the top of a word or image it would cut,
  // unless that leaf is taller than the page.
  std::vector<std::pair<int, int>> leaves;
  // Leaves without height cannot be cut, so they are left out.
  for (const auto& command : container_->commands)
    if (command.leaf && command.bottom > command.top)
      leaves.emplace_back(command.top, command.bottom);
  std::sort(leaves.begin(), leaves.end());
  // With a height of 0 the loop below would never advance.
  pageHeight = std::max(pageHeight, 1);
  breaks_.push_back(0);
  int start = 0;
  // Each turn adds one break. With pages of 100, a document 250 high and a word from 95 to 110,
  // the first break moves from 100 to 95, the next falls at 195, and the slices are 0–95, 95–195
  // and 195–250.
  while (start + pageHeight < height) {
    int end = start + pageHeight;
    // Moving a break up can make it cut a leaf that was whole before, so the search starts again.
    // With leaves at 80–97 and 95–110, a break at 100 moves to 95 and then to 80. It ends because
    // the break only ever moves up and stays below start.
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [top, bottom] : leaves) {
        // The leaves are sorted by their top, so none after this one can be cut.
        if (top >= end) break;
        // The top must lie past start, or the slice would be empty and the loop would stand still.
        // A leaf from 50 to 400 with pages of 100 is first moved to a page starting at 50, then
        // cut at 150.
        if (top > start && bottom > end && top < end) {
          end = top;
          moved = true;
          break;
        }
      }
    }
    breaks_.push_back(end);
    start = end;
  }
  // An empty document, or one that failed to parse, has height 0 and gets the breaks 0 and 1,
  // which makes one blank page.
  breaks_.push_back(std::max(height, start + 1));
  if (breaks_.size() > 2 && breaks_[breaks_.size() - 2] >= height) breaks_.pop_back();
}

HtmlLayout::~HtmlLayout() = default;

int HtmlLayout::height() const { return container_->document ? container_->document->height() : 0; }

void HtmlLayout::drawPage(int index, cairo_t* cr, double x, double y, double clipWidth) const {
  if (index < 0 || index >= pageCount() || !cr) return;
  const int top = breaks_[size_t(index)];
  const int bottom = breaks_[size_t(index) + 1];
  cairo_save(cr);
  // Shifts the document so that the top of the slice lands on y: with a slice starting at 95 and y
  // at 36, everything moves up by 59. Commands can then be replayed in their document coordinates.
  cairo_translate(cr, x, y - top);
  cairo_rectangle(cr, 0, top, clipWidth, bottom - top);
  // Backgrounds, borders and oversized pictures may reach beyond the slice; the clip cuts them off
  // at its edges.
  cairo_clip(cr);
  // The recorded order is the painting order. Replaying in any other order could put a background
  // over its own text or separate a clip from what it encloses.
  for (const auto& command : container_->commands) {
    // A word belongs to the page where it begins; anything else is drawn on
    // every page it meets.
    const bool meets = command.kind == DrawCommand::Kind::text
                           ? command.top >= top && command.top < bottom
                           : command.top < bottom && command.bottom > top;
    if (meets) container_->replay(cr, command);
  }
  cairo_restore(cr);
}

}  // namespace platform::print::detail
