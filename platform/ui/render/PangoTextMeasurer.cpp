/*
 * Measures text with Pango and builds the font descriptions and attribute lists the renderer draws
 * with. Measuring and drawing share fontDescription and useLinearMetrics, which keeps measured
 * widths in step with drawn ones. The measurer owns one Pango context, set to unhinted metrics at
 * construction, and makes a short-lived layout or metrics object for a query. Pango counts in
 * units of 1/PANGO_SCALE, so results are divided by it before they are returned.
 */
#include "platform/ui/render/PangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/text/Utf16.h"

namespace platform::ui::render {

// Returns a new description that the caller must release with pango_font_description_free.
PangoFontDescription* fontDescription(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d,
                                    font.family == "system" ? "DejaVu Sans" : font.family.c_str());
  // Ultra-light is the lightest of the toolkit's weights, thin the next.
  static const PangoWeight weights[] = {
      PANGO_WEIGHT_THIN,   PANGO_WEIGHT_ULTRALIGHT, PANGO_WEIGHT_LIGHT,
      PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_MEDIUM,     PANGO_WEIGHT_SEMIBOLD,
      PANGO_WEIGHT_BOLD,   PANGO_WEIGHT_ULTRABOLD,  PANGO_WEIGHT_HEAVY};
  // The weight's numeric value is the index, so the enum has to stay in this table's order and
  // within 0 to 8.
  pango_font_description_set_weight(d, weights[static_cast<int>(font.weight)]);
  // An absolute size bypasses the font map's dots-per-inch conversion, so 12 becomes 12 * 1024 =
  // 12288 Pango units and means 12 units of user space.
  pango_font_description_set_absolute_size(d, font.pointSize * PANGO_SCALE);
  if (font.italic) pango_font_description_set_style(d, PANGO_STYLE_OBLIQUE);
  return d;
}

namespace {
// Converts a 0 to 1 component to Pango's 16-bit range: 0.5 gives 32767.5, rounded to 32768.
// Clamping first keeps values outside the range from wrapping in the cast.
guint16 channel(double v) {
  return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

// Limits the attribute to the bytes from `from` up to but not including `to`. The list takes
// ownership of the attribute, so callers must not destroy it.
void insert(PangoAttrList* list, PangoAttribute* a, size_t from, size_t to) {
  a->start_index = static_cast<guint>(from);
  a->end_index = static_cast<guint>(to);
  pango_attr_list_insert(list, a);
}

void insertColor(PangoAttrList* list, const Color& color, const TraitCollection& traits,
                 size_t from, size_t to, bool background) {
  // Dynamic colours are resolved here because a Pango attribute holds fixed numbers. Pango keeps
  // alpha apart from red, green and blue, hence two attributes over the same range.
  const auto c = color.resolvedColor(traits).rgbaComponents();
  insert(list,
         background ? pango_attr_background_new(channel(c[0]), channel(c[1]), channel(c[2]))
                    : pango_attr_foreground_new(channel(c[0]), channel(c[1]), channel(c[2])),
         from, to);
  insert(list,
         background ? pango_attr_background_alpha_new(channel(c[3]))
                    : pango_attr_foreground_alpha_new(channel(c[3])),
         from, to);
}
}  // namespace

void useLinearMetrics(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // The context keeps its own copy, so the options can be destroyed straight after. A layout that
  // already exists on this context needs pango_layout_context_changed to pick them up.
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

PangoAttrList* attributesFor(const AttributedString& text, const TraitCollection& traits,
                             bool decorations) {
  // The caller owns the returned list and releases it with pango_attr_list_unref.
  PangoAttrList* list = pango_attr_list_new();
  const std::string& s = text.string();
  text.enumerateRuns([&](const TextAttributes& a, TextRange r) {
    // Runs are counted in UTF-16 units and Pango in UTF-8 bytes. In "éa" the run covering "a" is
    // units 1 to 2 but bytes 2 to 3. The dereference relies on run bounds being offsets the
    // conversion accepts.
    const size_t from = *text::byteOffsetOfUtf16(s, r.location);
    const size_t to = *text::byteOffsetOfUtf16(s, r.end());
    if (a.font) {
      PangoFontDescription* d = fontDescription(*a.font);
      // The attribute copies the description, which is why it is freed right after.
      insert(list, pango_attr_font_desc_new(d), from, to);
      pango_font_description_free(d);
    }
    if (a.foregroundColor) insertColor(list, *a.foregroundColor, traits, from, to, false);
    if (a.backgroundColor) insertColor(list, *a.backgroundColor, traits, from, to, true);
    // Leaves the callback for this run; enumeration goes on with the next one.
    if (!decorations) return;
    // A style that is present but 0 means no line, so both conditions are needed.
    if (a.strikethroughStyle && *a.strikethroughStyle != 0) {
      insert(list, pango_attr_strikethrough_new(TRUE), from, to);
      if (a.strikethroughColor) {
        const auto c = a.strikethroughColor->resolvedColor(traits).rgbaComponents();
        insert(list,
               pango_attr_strikethrough_color_new(channel(c[0]), channel(c[1]), channel(c[2])),
               from, to);
      }
    }
    if (a.underlineStyle && *a.underlineStyle != 0) {
      insert(list,
             pango_attr_underline_new(*a.underlineStyle == UnderlineStyle::doubleLine
                                          ? PANGO_UNDERLINE_DOUBLE
                                          : PANGO_UNDERLINE_SINGLE),
             from, to);
      if (a.underlineColor) {
        const auto c = a.underlineColor->resolvedColor(traits).rgbaComponents();
        insert(list, pango_attr_underline_color_new(channel(c[0]), channel(c[1]), channel(c[2])),
               from, to);
      }
    }
  });
  return list;
}

PangoTextMeasurer::PangoTextMeasurer()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
  useLinearMetrics(context_);
}

PangoTextMeasurer::~PangoTextMeasurer() { g_object_unref(context_); }

// No layout width is set, so nothing wraps; text with newlines reports its widest line. The
// logical rectangle counts advances rather than ink, so spaces add to the width.
double PangoTextMeasurer::width(const std::string& text, const Font& font) const {
  PangoLayout* layout = pango_layout_new(context_);
  PangoFontDescription* d = fontDescription(font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  pango_font_description_free(d);
  g_object_unref(layout);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

double PangoTextMeasurer::lineHeight(const Font& font) const {
  PangoLayout* layout = pango_layout_new(context_);
  PangoFontDescription* d = fontDescription(font);
  pango_layout_set_font_description(layout, d);
  // The logical height comes from the font and not from the glyphs' ink, so a short sample is
  // enough.
  pango_layout_set_text(layout, "Ag", 2);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  pango_font_description_free(d);
  g_object_unref(layout);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

double PangoTextMeasurer::ascender(const Font& font) const {
  PangoFontDescription* d = fontDescription(font);
  PangoFontMetrics* m = pango_context_get_metrics(context_, d, nullptr);
  const double ascent = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return ascent;
}

PangoTextMeasurer::Decorations PangoTextMeasurer::decorations(const Font& font) const {
  // Read from this unscaled context: a context drawing at a scale answers
  // metrics divided by it.
  PangoFontDescription* d = fontDescription(font);
  // The metrics are a separate reference, released below along with the description.
  PangoFontMetrics* m = pango_context_get_metrics(context_, d, nullptr);
  auto points = [](int units) { return static_cast<double>(units) / PANGO_SCALE; };
  const Decorations out{points(pango_font_metrics_get_strikethrough_position(m)),
                        points(pango_font_metrics_get_strikethrough_thickness(m)),
                        points(pango_font_metrics_get_underline_position(m)),
                        points(pango_font_metrics_get_underline_thickness(m))};
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return out;
}

std::vector<std::string> PangoTextMeasurer::lines(const std::string& text, const Font& font,
                                                  double width) const {
  std::vector<std::string> out;
  // Empty text gives no lines, whereas a Pango layout would report one empty line.
  if (text.empty()) return out;
  PangoLayout* layout = pango_layout_new(context_);
  PangoFontDescription* d = fontDescription(font);
  pango_layout_set_font_description(layout, d);
  // Breaks between words where it can, and inside a word only when the word does not fit on a
  // line.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  // The cap keeps the product within an int: 1e6 * 1024 is about 1.02e9, below 2147483647. An
  // unbounded width is therefore accepted.
  pango_layout_set_width(layout, static_cast<int>(std::min(width, 1e6) * PANGO_SCALE));
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    // start_index and length are byte counts into the same UTF-8 text. The piece is copied, so it
    // stays valid after the layout is released; spaces and newlines at its end are then dropped,
    // turning "hello " into "hello".
    std::string s =
        text.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    out.push_back(s);
  }
  pango_font_description_free(d);
  g_object_unref(layout);
  return out;
}

}  // namespace platform::ui::render
