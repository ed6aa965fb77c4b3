/*
 * Renders a view tree into an image, and from there to a PNG file. Renderer::render lays the tree
 * out, draws it on a cairo surface at the chosen scale and copies the pixels out. Painter walks
 * the layers recursively, handling geometry, opacity, masks, shadows and borders, and draws a
 * view's own content when its layer belongs to one. The free functions above it draw text and
 * images for those views. They share one cairo context, so state changes are bracketed by save and
 * restore, and the order of calls decides what covers what.
 */
#include "platform/ui/render/Renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/CairoGraphicsContext.h"
#include "platform/ui/render/PangoTextMeasurer.h"

namespace platform::ui::render {
namespace {

constexpr double kPi = 3.14159265358979323846;

Error renderError(const std::string& message) { return Error("Renderer", 1, message); }

// The outline of a layer's bounds with its corner radius on the masked corners.
Path backgroundPath(const Layer& layer) {
  const Rect b = layer.bounds();
  // The one radius serves as both the horizontal and the vertical corner radius; zero or less
  // gives plain square corners.
  if (layer.cornerRadius() <= 0) return Path::rect(b);
  return Path::roundedRect(b, layer.maskedCorners, {layer.cornerRadius(), layer.cornerRadius()});
}

void setAlignment(PangoLayout* layout, TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::center:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::right:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::justified:
      // Justifying is a separate switch in Pango; the alignment stays at its default, left, which
      // places lines that are not stretched.
      pango_layout_set_justify(layout, TRUE);
      break;
    default:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  }
}

// Turns a character index into a byte offset, using the end of the string when the conversion has
// no answer, so the result can be used as an end position.
size_t byteOfCharacter(const std::string& s, size_t character) {
  return text::byteOffsetOfCharacter(s, character).value_or(s.size());
}

const PangoTextMeasurer& pangoMeasurer() {
  // Created on first use and deliberately not deleted, so no static destructor calls into Pango
  // while the process exits.
  static const PangoTextMeasurer* measurer = new PangoTextMeasurer();
  return *measurer;
}

// Strike and underline lines at the font's own positions, drawn here
// because Pango places them by metrics that shrink with the drawing scale.
void drawDecorations(cairo_t* cr, PangoLayout* layout, const AttributedString& text,
                     const Font& baseFont, const Color& baseColor, Point origin,
                     const TraitCollection& traits) {
  const std::string& s = text.string();
  text.enumerateRuns([&](const TextAttributes& a, TextRange range) {
    const bool strike = a.strikethroughStyle && *a.strikethroughStyle != 0;
    const bool under = a.underlineStyle && *a.underlineStyle != 0;
    // Ends the callback for this run only; later runs are still visited.
    if (!strike && !under) return;
    const int from = static_cast<int>(*text::byteOffsetOfUtf16(s, range.location));
    const int to = static_cast<int>(*text::byteOffsetOfUtf16(s, range.end()));
    // A run without its own font or colour takes those the whole text was drawn with.
    const auto metrics = pangoMeasurer().decorations(a.font.value_or(baseFont));
    const Color textColor = a.foregroundColor.value_or(baseColor);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    // In a do-while loop `continue` jumps to the condition, so skipping a line still advances the
    // iterator.
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      // Both ranges exclude their end: a line of bytes 0 to 10 and a run of 10 to 15 do not meet.
      // A run that wraps gets its lines on each layout line it reaches.
      if (line->start_index >= to || line->start_index + line->length <= from) continue;
      const double baseline =
          origin.y + static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
      int* ranges = nullptr;
      int count = 0;
      // Returns left and right pairs, several when text directions mix. The indexes are clamped to
      // the line because Pango stretches the range to the layout's edge for an index beyond it.
      // The array belongs to the caller, hence the g_free.
      pango_layout_line_get_x_ranges(line, std::max(from, line->start_index),
                                     std::min(to, line->start_index + line->length), &ranges,
                                     &count);
      // Collects a rectangle for each x range, then fills them together. `top` is already in the
      // context's user space.
      auto bar = [&](double top, double thickness, const Color& color) {
        CairoGraphicsContext::setColor(cr, color.resolvedColor(traits));
        for (int i = 0; i < count; ++i) {
          const double x0 = origin.x + static_cast<double>(ranges[2 * i]) / PANGO_SCALE;
          const double x1 = origin.x + static_cast<double>(ranges[2 * i + 1]) / PANGO_SCALE;
          cairo_rectangle(cr, x0, top, x1 - x0, thickness);
        }
        cairo_fill(cr);
      };
      if (strike)
        bar(baseline - metrics.strikethroughPosition, metrics.strikethroughThickness,
            a.strikethroughColor.value_or(textColor));
      if (under) {
        // Positions count upwards from the baseline while y grows downwards. A position of -1.5
        // with the baseline at 20 puts the top at 21.5, below the text.
        const double top = baseline - metrics.underlinePosition;
        const Color color = a.underlineColor.value_or(textColor);
        bar(top, metrics.underlineThickness, color);
        // The second bar starts two thicknesses down, leaving a gap of one: with top 21.5 and
        // thickness 1 the bars cover 21.5 to 22.5 and 23.5 to 24.5.
        if (*a.underlineStyle == UnderlineStyle::doubleLine)
          bar(top + 2 * metrics.underlineThickness, metrics.underlineThickness, color);
      }
      g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  });
}

// A selection (bytes of the drawn text) shown as a highlight, or as a caret
// when empty, in the tint colour.
struct SelectionMark {
  size_t from, to;
  Color tint;
};

// The highlight goes under the text, the caret over it.
void drawSelection(cairo_t* cr, PangoLayout* layout, const SelectionMark& mark, Point origin,
                   bool caret) {
  const int from = static_cast<int>(mark.from), to = static_cast<int>(mark.to);
  // Lets drawText call this twice with the same mark: the pass for the highlight draws only a
  // non-empty selection, the pass for the caret only an empty one.
  if (caret != (from == to)) return;
  if (caret) {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, from, &strong, nullptr);
    CairoGraphicsContext::setColor(cr, mark.tint);
    // Pango's cursor rectangle has no width, so the bar is made 2 wide and moved left by 1 to
    // centre it on the insertion point.
    cairo_rectangle(cr, origin.x + double(strong.x) / PANGO_SCALE - 1,
                    origin.y + double(strong.y) / PANGO_SCALE, 2,
                    double(strong.height) / PANGO_SCALE);
    cairo_fill(cr);
    return;
  }
  CairoGraphicsContext::setColor(cr, mark.tint.withAlphaComponent(0.25));
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    if (line->start_index > to || line->start_index + line->length < from) continue;
    int y0 = 0, y1 = 0;
    // The y range covers the line's whole share of the layout, so highlights on neighbouring lines
    // meet without a gap.
    pango_layout_iter_get_line_yrange(iter, &y0, &y1);
    int* ranges = nullptr;
    int count = 0;
    // Clamped to the line, so the highlight ends with the text instead of running on to the
    // layout's edge.
    pango_layout_line_get_x_ranges(line, std::max(from, line->start_index),
                                   std::min(to, line->start_index + line->length), &ranges, &count);
    for (int i = 0; i < count; ++i)
      cairo_rectangle(
          cr, origin.x + double(ranges[2 * i]) / PANGO_SCALE, origin.y + double(y0) / PANGO_SCALE,
          double(ranges[2 * i + 1] - ranges[2 * i]) / PANGO_SCALE, double(y1 - y0) / PANGO_SCALE);
    g_free(ranges);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  // Filling once after the loop treats the rectangles as a single shape, so the translucent tint
  // does not darken where they touch or overlap.
  cairo_fill(cr);
}

// Draws attributed text in `box`; vertically centred when asked (labels).
void drawText(cairo_t* cr, const AttributedString& text, const Font& font, const Color& color,
              TextAlignment alignment, const Rect& box, int maxLines, bool wrap, bool center,
              const TraitCollection& traits, const std::optional<SelectionMark>& mark = {}) {
  // Has to come before the general return for empty text, which would leave an empty field without
  // a caret.
  if (mark && text.length() == 0 && box.width() > 0) {
    // An empty field still shows its caret, a line high.
    const double h = pangoMeasurer().lineHeight(font);
    const double y = center ? box.minY() + (box.height() - h) / 2 : box.minY();
    // The bar reaches 1 to either side of x, so the side cases move in by 1 to keep it inside the
    // box: on the left it covers minX to minX + 2.
    const double x = alignment == TextAlignment::center  ? box.midX()
                     : alignment == TextAlignment::right ? box.maxX() - 1
                                                         : box.minX() + 1;
    CairoGraphicsContext::setColor(cr, mark->tint);
    cairo_rectangle(cr, x - 1, y, 2, h);
    cairo_fill(cr);
    return;
  }
  if (text.length() == 0 || box.width() <= 0) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // The layout has just been made with default font options. It caches what depends on its
  // context, so it must be told of the change before it measures anything.
  useLinearMetrics(pango_layout_get_context(layout));
  pango_layout_context_changed(layout);
  PangoFontDescription* d = fontDescription(font);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text.string().c_str(), static_cast<int>(text.string().size()));
  // Passes false because drawDecorations draws the strike and underline lines; otherwise they
  // would appear twice.
  PangoAttrList* attrs = attributesFor(text, traits, false);
  pango_layout_set_attributes(layout, attrs);
  // Rounded up: a box exactly as wide as its measured text must not ellipsize.
  pango_layout_set_width(layout, static_cast<int>(std::ceil(box.width() * PANGO_SCALE)));
  if (wrap) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Without a line limit the box is the limit: Pango's default height
    // would ellipsize after the first line.
    pango_layout_set_height(
        layout, maxLines > 0 ? -maxLines : static_cast<int>(std::ceil(box.height() * PANGO_SCALE)));
  }
  // A negative height counts lines per paragraph, so maxLines 3 becomes -3 and the ellipsis lands
  // on the third line. Without wrapping the default height holds, which keeps a paragraph to one
  // line cut at the width.
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  setAlignment(layout, alignment);
  PangoRectangle logical;
  // Measured after width, wrapping, height and attributes are set, since each of them can change
  // the height used for centring.
  pango_layout_get_extents(layout, nullptr, &logical);
  const double h = static_cast<double>(logical.height) / PANGO_SCALE;
  const double y = center ? box.minY() + (box.height() - h) / 2 : box.minY();
  cairo_save(cr);
  // The highlight, glyphs, decoration lines and caret are given the same origin, which keeps them
  // aligned; their order is the stacking order.
  if (mark) drawSelection(cr, layout, *mark, {box.minX(), y}, false);
  CairoGraphicsContext::setColor(cr, color.resolvedColor(traits));
  cairo_move_to(cr, box.minX(), y);
  pango_cairo_show_layout(cr, layout);
  drawDecorations(cr, layout, text, font, color, {box.minX(), y}, traits);
  if (mark) drawSelection(cr, layout, *mark, {box.minX(), y}, true);
  cairo_restore(cr);
  pango_attr_list_unref(attrs);
  pango_font_description_free(d);
  g_object_unref(layout);
}

// A stretched image with cap insets: corners unscaled, edges stretched along
// one axis, the centre along both. Insets wider than the target shrink in
// proportion.
void drawNineSlices(cairo_t* cr, cairo_surface_t* surface, const Image& image, const Rect& rect,
                    const std::optional<Color>& tint) {
  // Insets are in points and the source is in pixels. For an image 20 pixels wide at scale 2 with
  // side insets of 4, the source edges are 0, 8, 12, 20. In a target from 0 to 60 the edges are 0,
  // 4, 56, 60, so the middle 4 pixels stretch over 52 points.
  const double scale = image.scale();
  const EdgeInsets& caps = image.capInsets();
  const double pw = image.pixelWidth(), ph = image.pixelHeight();
  // Source edges in pixels, target edges in points.
  const double sx[4] = {0, std::min(caps.left * scale, pw), std::max(0.0, pw - caps.right * scale),
                        pw};
  const double sy[4] = {0, std::min(caps.top * scale, ph), std::max(0.0, ph - caps.bottom * scale),
                        ph};
  // Insets of 4 and 4 in a target 6 wide give 0.75: both caps become 3 wide and the middle
  // vanishes. The tiny lower bound avoids dividing by zero when an axis has no insets.
  const double fitX = std::min(1.0, rect.width() / std::max(1e-9, caps.left + caps.right));
  const double fitY = std::min(1.0, rect.height() / std::max(1e-9, caps.top + caps.bottom));
  const double dx[4] = {rect.minX(), rect.minX() + caps.left * fitX,
                        rect.maxX() - caps.right * fitX, rect.maxX()};
  const double dy[4] = {rect.minY(), rect.minY() + caps.top * fitY,
                        rect.maxY() - caps.bottom * fitY, rect.maxY()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
      const double tw = dx[col + 1] - dx[col], th = dy[row + 1] - dy[row];
      // Empty slices are normal, for example where an inset is 0. They must be skipped because sw
      // and sh are divisors, and a zero scale would put the cairo context into an error state that
      // stops later drawing.
      if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) continue;
      cairo_save(cr);
      cairo_rectangle(cr, dx[col], dy[row], tw, th);
      // The whole image is placed for every slice, and the clip lets through only the part that
      // belongs here.
      cairo_clip(cr);
      cairo_translate(cr, dx[col], dy[row]);
      cairo_scale(cr, tw / sw, th / sh);
      if (tint) {
        CairoGraphicsContext::setColor(cr, *tint);
        // Shifting by the slice's source edge brings its first pixel to the origin, which the
        // translation above put at the target corner. The mask uses the image's alpha alone.
        cairo_mask_surface(cr, surface, -sx[col], -sy[row]);
      } else {
        cairo_set_source_surface(cr, surface, -sx[col], -sy[row]);
        // Extend and filter belong to the source pattern, so they are set after the source.
        // Nearest sampling does not blend in pixels from the neighbouring slice, and padding
        // repeats the edge pixel instead of fading out.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
      }
      cairo_restore(cr);
    }
  }
}

void drawImageIn(cairo_t* cr, const Image& image, const Rect& rect,
                 const std::optional<Color>& tint) {
  // Guards the divisions by the pixel size below, and holds for the nine-slice path as well.
  if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || rect.isEmpty()) return;
  cairo_surface_t* surface = CairoGraphicsContext::surfaceFor(image);
  const EdgeInsets& caps = image.capInsets();
  if (caps.top > 0 || caps.left > 0 || caps.bottom > 0 || caps.right > 0) {
    // The surface remains owned here: drawNineSlices only reads it, so this branch destroys it
    // before returning.
    drawNineSlices(cr, surface, image, rect, tint);
    cairo_surface_destroy(surface);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, rect.minX(), rect.minY());
  cairo_scale(cr, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
  if (tint) {
    // A template image keeps its shape (alpha) and takes the tint.
    CairoGraphicsContext::setColor(cr, *tint);
    cairo_mask_surface(cr, surface, 0, 0);
  } else {
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

// Draws a layer tree depth first on a borrowed context. layer() places a layer and applies opacity
// and mask, content() draws what is in it and calls layer() again for the sublayers. The context
// returns to the parent's state after a layer, so siblings do not affect one another.
class Painter {
 public:
  Painter(cairo_t* cr) : cr_(cr) {}

  // `root`: drawn in its own bounds space at the origin, without its
  // position and transform.
  void layer(const Layer& l, bool root = false) {
    // Skips the whole subtree, since sublayers are reached only through content().
    if (l.isHidden() || l.opacity() <= 0) return;
    cairo_save(cr_);
    const Rect b = l.bounds();
    if (root) {
      cairo_translate(cr_, -b.minX(), -b.minY());
    } else {
      const Point p = l.position();
      const AffineTransform t = l.affineTransform();
      // Position marks the centre of the bounds and the transform acts around that centre, hence
      // this order. Without a transform, bounds of 100 by 40 at position (70, 50) put the top left
      // corner at (20, 30). Subtracting the bounds' origin makes a scrolled layer show its shifted
      // content.
      cairo_translate(cr_, p.x, p.y);
      cairo_matrix_t m;
      cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
      cairo_transform(cr_, &m);
      cairo_translate(cr_, -b.width() / 2 - b.minX(), -b.height() / 2 - b.minY());
    }
    // With opacity below 1 the subtree is first drawn whole and then faded once. Fading the parts
    // one by one would let lower parts show through where they overlap.
    const bool group = l.opacity() < 1 || l.mask();
    // A layer that masks to its bounds draws nothing outside them, so its
    // group needs no more room than they take: a group as large as the
    // whole target costs a clear and a composite of every pixel.
    if (group && l.masksToBounds()) {
      cairo_rectangle(cr_, b.minX(), b.minY(), b.width(), b.height());
      cairo_clip(cr_);
    }
    if (group) cairo_push_group(cr_);
    content(l);
    if (group) {
      cairo_pattern_t* drawn = cairo_pop_group(cr_);
      if (l.mask()) {
        // The mask layer is drawn in this layer's bounds space, placed by its own position and
        // transform, and only its alpha counts in cairo_mask.
        cairo_push_group(cr_);
        layer(*l.mask());
        cairo_pattern_t* mask = cairo_pop_group(cr_);
        // A further group holds the content cut by the mask, because cairo_mask takes no opacity;
        // the opacity is applied when the result is painted.
        cairo_push_group(cr_);
        cairo_set_source(cr_, drawn);
        cairo_mask(cr_, mask);
        cairo_pattern_t* masked = cairo_pop_group(cr_);
        cairo_set_source(cr_, masked);
        cairo_paint_with_alpha(cr_, l.opacity());
        // cairo_pop_group hands over a reference and cairo_set_source takes its own, so these
        // patterns can be destroyed while one is still the source.
        cairo_pattern_destroy(masked);
        cairo_pattern_destroy(mask);
      } else {
        cairo_set_source(cr_, drawn);
        cairo_paint_with_alpha(cr_, l.opacity());
      }
      cairo_pattern_destroy(drawn);
    }
    cairo_restore(cr_);
  }

 private:
  void content(const Layer& l) {
    const Path outline = backgroundPath(l);
    // Back to front: shadow, background, gradient, contents, shape, view, sublayers, border. The
    // shadow comes before the clip because it falls outside the outline, which the clip would cut
    // away.
    shadow(l, outline);
    if (auto bg = l.backgroundColor()) fill(outline, *bg);
    if (auto* gradient = dynamic_cast<const GradientLayer*>(&l)) drawGradient(*gradient, outline);
    cairo_save(cr_);
    // The clip holds for the layer's own contents and text as for its sublayers.
    if (l.masksToBounds()) {
      CairoGraphicsContext::appendPath(cr_, outline);
      cairo_clip(cr_);
    }
    if (auto contents = l.contents()) drawImageIn(cr_, *contents, l.bounds(), std::nullopt);
    if (auto* shape = dynamic_cast<const ShapeLayer*>(&l)) drawShape(*shape);
    if (View* view = l.owningView()) drawView(*view);
    // Sorts pointers, leaving the layer's own list as it is. Stability matters: sublayers with
    // equal zPosition keep their list order, so the later one lies on top.
    std::vector<const Layer*> subs;
    for (const auto& s : l.sublayers()) subs.push_back(s.get());
    std::stable_sort(subs.begin(), subs.end(),
                     [](const Layer* a, const Layer* b) { return a->zPosition < b->zPosition; });
    for (const Layer* s : subs) layer(*s);
    // Dropping the clip first lets the border be drawn whole, over the sublayers.
    cairo_restore(cr_);
    border(l);
  }

  void fill(const Path& path, const Color& color) {
    cairo_save(cr_);
    CairoGraphicsContext::setColor(cr_, color);
    CairoGraphicsContext::appendPath(cr_, path);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  // The shape, offset, in the shadow colour at the shadow opacity, blurred
  // over the shadow radius.
  void shadow(const Layer& l, const Path& outline) {
    if (l.shadowOpacity() <= 0 || !l.shadowColor()) return;
    // A layer needs a shadow path, a background or a border to cast a shadow; an image, text or
    // sublayers alone give none.
    const bool hasShape = l.shadowPath || l.backgroundColor() || l.borderWidth() > 0;
    if (!hasShape) return;
    // The colour's own alpha and the opacity multiply: 0.5 at opacity 0.4 gives 0.2.
    const Color color =
        l.shadowColor()->withAlphaComponent(l.shadowColor()->alpha() * l.shadowOpacity());
    const Path& shape = l.shadowPath ? *l.shadowPath : outline;
    cairo_save(cr_);
    // The offset is applied in the layer's own space, so it turns and scales with the layer's
    // transform.
    cairo_translate(cr_, l.shadowOffset().width, l.shadowOffset().height);
    if (l.shadowRadius() <= 0)
      fill(shape, color);
    else
      blurredFill(shape, color, l.shadowRadius());
    cairo_restore(cr_);
  }

  // Fills `path` into an offscreen alpha mask at device resolution, blurs
  // it with three box passes (close to a Gaussian of sigma radius / 2) and
  // paints the colour through it.
  void blurredFill(const Path& path, const Color& color, double radius) {
    // Finds how many device pixels one user unit spans by transforming a unit vector along x and
    // taking its length, which also works under rotation. The lower limit keeps 1 / scale finite.
    double sx = 1, sy = 0;
    cairo_user_to_device_distance(cr_, &sx, &sy);
    const double scale = std::max(1e-3, std::hypot(sx, sy));
    // The blur spreads beyond the shape, so the mask needs room around it. Twice the radius is
    // four sigma, as sigma is half the radius.
    const double margin = 2 * radius;
    // The current path is not part of what cairo_save keeps. It is cleared before measuring so
    // that only this shape counts, and again afterwards so that the shape is not drawn by a later
    // fill.
    cairo_new_path(cr_);
    CairoGraphicsContext::appendPath(cr_, path);
    double x0, y0, x1, y1;
    cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_new_path(cr_);
    x0 -= margin;
    y0 -= margin;
    x1 += margin;
    y1 += margin;
    const int w = static_cast<int>(std::ceil((x1 - x0) * scale));
    const int h = static_cast<int>(std::ceil((y1 - y0) * scale));
    // A shadow with no area or with a side over 8192 pixels is left out. At scale 2 that limit is
    // reached at 4096 units, margins included.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* mc = cairo_create(mask);
    // Together these map the corner (x0, y0) to pixel (0, 0), one user unit covering `scale`
    // pixels.
    cairo_scale(mc, scale, scale);
    cairo_translate(mc, -x0, -y0);
    CairoGraphicsContext::appendPath(mc, path);
    cairo_set_source_rgba(mc, 0, 0, 0, 1);
    cairo_fill(mc);
    cairo_destroy(mc);
    // The blur works directly on the pixel memory: pending drawing must be flushed before it, and
    // the surface marked dirty after it so that cairo does not use stale data.
    cairo_surface_flush(mask);
    // Sigma is passed in pixels: a radius of 6 at scale 2 gives 6.
    boxBlur(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask),
            radius / 2 * scale);
    cairo_surface_mark_dirty(mask);
    cairo_save(cr_);
    // Undoes the mask's own mapping, placing its first pixel at (x0, y0) and shrinking it back to
    // user units. The colour comes in only here, as the mask holds nothing but alpha.
    cairo_translate(cr_, x0, y0);
    cairo_scale(cr_, 1 / scale, 1 / scale);
    CairoGraphicsContext::setColor(cr_, color);
    cairo_mask_surface(cr_, mask, 0, 0);
    cairo_restore(cr_);
    cairo_surface_destroy(mask);
  }

  // Three passes of a box blur per axis over an 8-bit alpha plane.
  static void boxBlur(unsigned char* data, int w, int h, int stride, double sigma) {
    if (sigma <= 0) return;
    // The box width whose three passes give about this sigma.
    const int half =
        std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    // Holds a copy of the row or column being blurred, because results overwrite the plane while
    // the window still needs the old values. Sized for the longer axis so both directions can use
    // it.
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](int count, int length, auto at) {
      for (int i = 0; i < count; ++i) {
        for (int k = 0; k < length; ++k) line[size_t(k)] = at(i, k);
        int sum = 0;
        // The window around the first pixel; positions outside the line count as 0, so the alpha
        // fades towards the edges.
        for (int k = -half; k <= half; ++k) sum += (k >= 0 && k < length) ? line[size_t(k)] : 0;
        const int width = 2 * half + 1;
        // The sum slides along by dropping one value and adding one, so the cost per pixel does
        // not grow with the radius. Adding width / 2 rounds to nearest: with half 1 the values 0,
        // 90, 0 become 30, 30, 30.
        for (int k = 0; k < length; ++k) {
          at(i, k) = static_cast<unsigned char>((sum + width / 2) / width);
          const int out = k - half, in = k + half + 1;
          if (out >= 0) sum -= line[size_t(out)];
          if (in < length) sum += line[size_t(in)];
        }
      }
    };
    for (int round = 0; round < 3; ++round) {
      // The same pass runs along rows and then along columns; only the accessor swaps the axes.
      // The stride is used for rows because it can exceed the width.
      pass(h, w, [&](int y, int x) -> unsigned char& { return data[y * stride + x]; });
      pass(w, h, [&](int x, int y) -> unsigned char& { return data[y * stride + x]; });
    }
  }

  void border(const Layer& l) {
    if (l.borderWidth() <= 0 || !l.borderColor()) return;
    const double w = l.borderWidth();
    // A stroke lies half on either side of its path, so the path moves in by half the width to
    // keep the border inside the bounds. With width 4 in bounds of 0 to 100 the path runs from 2
    // to 98 and the stroke starts at 0. A corner radius of 10 becomes 8 for the same reason.
    const Rect inner = l.bounds().insetBy(w / 2, w / 2);
    const double r = std::max(0.0, l.cornerRadius() - w / 2);
    const Path path = r > 0 ? Path::roundedRect(inner, l.maskedCorners, {r, r}) : Path::rect(inner);
    cairo_save(cr_);
    CairoGraphicsContext::setColor(cr_, *l.borderColor());
    cairo_set_line_width(cr_, w);
    CairoGraphicsContext::appendPath(cr_, path);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }

  void drawGradient(const GradientLayer& g, const Path& outline) {
    if (g.colors.empty()) return;
    const Rect b = g.bounds();
    // Start and end points are fractions of the bounds: (0, 0) to (1, 0) runs from the left edge
    // to the right edge.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(
        b.minX() + g.startPoint.x * b.width(), b.minY() + g.startPoint.y * b.height(),
        b.minX() + g.endPoint.x * b.width(), b.minY() + g.endPoint.y * b.height());
    const size_t n = g.colors.size();
    for (size_t i = 0; i < n; ++i) {
      // A colour without a location gets its place in an even spread, so three colours fall at 0,
      // 0.5 and 1. The check for n > 1 avoids dividing by zero with a single colour.
      const double at = i < g.locations.size() ? g.locations[i]
                        : n > 1                ? static_cast<double>(i) / static_cast<double>(n - 1)
                                               : 0;
      const auto c = g.colors[i].cgColor().rgbaComponents();
      cairo_pattern_add_color_stop_rgba(pattern, at, c[0], c[1], c[2], c[3]);
    }
    cairo_save(cr_);
    CairoGraphicsContext::appendPath(cr_, outline);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
  }

  void drawShape(const ShapeLayer& s) {
    const auto path = s.path();
    if (!path) return;
    cairo_save(cr_);
    // Filled before it is stroked, so the inner half of the line stays visible over the fill.
    if (s.fillColor) {
      CairoGraphicsContext::setColor(cr_, *s.fillColor);
      cairo_set_fill_rule(cr_, s.fillRule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                               : CAIRO_FILL_RULE_WINDING);
      CairoGraphicsContext::appendPath(cr_, *path);
      cairo_fill(cr_);
    }
    const double start = std::clamp(s.strokeStart(), 0.0, 1.0);
    const double end = std::clamp(s.strokeEnd(), 0.0, 1.0);
    if (s.strokeColor && s.lineWidth > 0 && end > start) {
      CairoGraphicsContext::setColor(cr_, *s.strokeColor);
      cairo_set_line_width(cr_, s.lineWidth);
      CairoGraphicsContext::setCap(cr_, s.lineCap);
      if (start > 0 || end < 1) {
        // A partial stroke is a dash over the outline's length.
        const double length = path->length();
        // For a length of 100 stroked from 0.25 to 0.75 the dash is 50 and the offset -25, so the
        // line shows from 25 to 75. The gap is twice the length, which keeps a second dash from
        // starting on the outline.
        const double dashes[2] = {length * (end - start), length * 2};
        cairo_set_dash(cr_, dashes, 2, -length * start);
      }
      CairoGraphicsContext::appendPath(cr_, *path);
      cairo_stroke(cr_);
    }
    cairo_restore(cr_);
  }

  void drawView(View& view) {
    const TraitCollection traits = view.traitCollection();
    // Kept as a named local so that it lasts until the function returns, through the call to
    // view.draw; a temporary would end at once.
    ScopedCurrentTraits current(traits);
    const Rect b = view.bounds();
    if (auto* label = dynamic_cast<Label*>(&view)) {
      // Shrunk as far as Pango's widths ask, so that the drawn text fits.
      const double factor = label->fontScaleToFit(pangoMeasurer(), b.width());
      Font font = label->font();
      font.pointSize *= factor;
      // Any line count other than 1 allows wrapping; 0 sets no line limit and leaves the box
      // height to decide where the text is cut.
      if (auto text = label->scaledAttributedText(factor))
        drawText(cr_, *text, font, label->textColor(), label->textAlignment(), b,
                 label->numberOfLines, label->numberOfLines != 1, true, traits);
    } else if (auto* image = dynamic_cast<ImageView*>(&view)) {
      if (image->image())
        drawImageIn(cr_, *image->image(), image->imageRect(),
                    image->drawsAsTemplate()
                        ? std::optional<Color>(image->tintColor().resolvedColor(traits))
                        : std::nullopt);
    } else if (auto* field = dynamic_cast<TextField*>(&view)) {
      const bool empty = field->text().empty();
      const std::string shown = empty ? field->placeholder.value_or("") : field->displayText();
      const Color color =
          empty ? Color::tertiaryLabel() : field->textColor.value_or(Color::label());
      const Rect box = b.insetBy(EdgeInsets{0, 8, 0, 8});
      const Color tint = field->tintColor().resolvedColor(traits);
      if (field->isEditing() && empty) {
        // Placeholder and caret are drawn separately. A mark passed along with the placeholder
        // would be placed by its glyphs, while the empty text puts the caret where typing will
        // start.
        drawText(cr_, AttributedString(shown), field->font, color, field->textAlignment, box, 1,
                 false, true, traits);
        drawText(cr_, AttributedString(), field->font, color, field->textAlignment, box, 1, false,
                 true, traits, SelectionMark{0, 0, tint});
      } else {
        std::optional<SelectionMark> mark;
        if (field->isEditing()) {
          // This selection counts characters, so it is converted against the string that is drawn.
          // The text view below counts UTF-16 units and needs the other conversion.
          const auto selection = field->selectedRange();
          mark = SelectionMark{byteOfCharacter(shown, selection.location),
                               byteOfCharacter(shown, selection.location + selection.length), tint};
        }
        drawText(cr_, AttributedString(shown), field->font, color, field->textAlignment, box, 1,
                 false, true, traits, mark);
      }
    } else if (auto* textView = dynamic_cast<TextView*>(&view)) {
      // In content space: the bounds' origin is the scroll offset.
      const Rect content{0, 0, b.width(), std::max(b.height(), textView->contentSize().height)};
      std::optional<SelectionMark> mark;
      if (textView->showsSelection()) {
        const std::string& s = textView->attributedText().string();
        const TextRange r = textView->selectedRange;
        mark = SelectionMark{*text::byteOffsetOfUtf16(s, r.location),
                             *text::byteOffsetOfUtf16(s, r.end()),
                             textView->tintColor().resolvedColor(traits)};
      }
      // No line limit, wrapped and aligned to the top. The content height above is at least the
      // view's height, so text that scrolls is not cut at the visible part.
      drawText(
          cr_, textView->attributedText(), textView->font,
          textView->textColor.value_or(Color::label()), TextAlignment::left,
          content.insetBy(textView->textContainerInset).insetBy(textView->lineFragmentPadding, 0),
          0, true, false, traits, mark);
    } else if (auto* sw = dynamic_cast<Switch*>(&view)) {
      const Rect track = b;
      fill(Path::roundedRect(track, track.height() / 2),
           sw->isOn()
               ? sw->onTintColor.value_or(Color::rgba(0.2, 0.78, 0.35, 1)).resolvedColor(traits)
               : Color::tertiarySystemFill().resolvedColor(traits));
      // The knob leaves a margin of 2 around it. In a track of 51 by 31 it is 27 across, starting
      // at 2 when off and at 51 - 27 - 2 = 22 when on.
      const double knob = track.height() - 4;
      const double x = sw->isOn() ? track.maxX() - knob - 2 : track.minX() + 2;
      fill(Path::ellipse({x, track.minY() + 2, knob, knob}), Color::whiteColor());
    } else if (auto* pages = dynamic_cast<PageControl*>(&view)) {
      for (int i = 0; i < pages->numberOfPages(); ++i) {
        // Dots stand 16 apart, centred as a row: three pages give offsets of -16, 0 and 16, two
        // give -8 and 8. Dividing by 2.0 keeps the half step for even counts.
        const double x = b.midX() + (i - (pages->numberOfPages() - 1) / 2.0) * 16;
        const Color c = i == pages->currentPage()
                            ? pages->currentPageIndicatorTintColor.value_or(Color::whiteColor())
                            : pages->pageIndicatorTintColor.value_or(Color::white(1, 0.3));
        fill(Path::ellipse({x - 3.5, b.midY() - 3.5, 7, 7}), c.resolvedColor(traits));
      }
    }
    // A view draws into its own backing store: clearing there must not
    // punch through what lies beneath it.
    CairoGraphicsContext context(cr_);
    ScopedGraphicsContext scoped(context);
    cairo_save(cr_);
    cairo_push_group(cr_);
    // Called for the built-in kinds too, so what a subclass draws lies over the content above and
    // beneath the sublayers.
    view.draw(context, b);
    // The group becomes the source, and painting it lays the finished drawing over the target. The
    // surrounding save and restore put the former source back.
    cairo_pop_group_to_source(cr_);
    cairo_paint(cr_);
    cairo_restore(cr_);
    view.layer()->clearNeedsDisplay();
  }

  cairo_t* cr_;
};

}  // namespace

Result<std::shared_ptr<Image>> Renderer::render(View& root, const RenderOptions& options) {
  using R = Result<std::shared_ptr<Image>>;
  const double scale = options.scale.value_or(Screen::main().scale());
  const Rect b = root.bounds();
  // Rounded up so that a fraction of a pixel at the edge is still covered: a width of 33.3 at
  // scale 2 gives 67 pixels.
  const double pw = std::ceil(b.width() * scale), ph = std::ceil(b.height() * scale);
  // The negated comparisons also reject NaN, which `scale <= 0` would let through. Nothing has
  // been changed or allocated yet, so returning here needs no cleanup.
  if (!(scale > 0) || !(pw > 0) || !(ph > 0) || pw > 16384 || ph > 16384)
    return R::failure(renderError("nothing to render at this size"));

  // Draw in the asked appearance, then give the tree its own back.
  const UserInterfaceStyle previous = root.overrideUserInterfaceStyle();
  if (options.style) root.setOverrideUserInterfaceStyle(*options.style);
  // Runs after the style is set and before painting, since Painter reads the layers' geometry as
  // it stands.
  root.layoutIfNeeded();

  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
  cairo_t* cr = cairo_create(surface);
  // From here on drawing is in points, and cairo turns them into pixels.
  cairo_scale(cr, scale, scale);
  {
    Painter painter(cr);
    painter.layer(*root.layer(), true);
  }
  // Completes pending drawing so that the pixel memory read below is up to date.
  cairo_surface_flush(surface);
  // Cairo keeps its first error in the context and ignores later drawing, so one check covers the
  // calls made on it. It must be read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  auto image = std::make_shared<Image>(static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), scale);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Copied row by row because cairo may pad its rows, so the two strides need not match.
  for (uint32_t y = 0; y < image->pixelHeight(); ++y)
    std::memcpy(image->data() + size_t(y) * image->pixelWidth(), data + size_t(y) * stride,
                image->stride());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  // Done before the status check, so the tree gets its appearance back on failure as well.
  if (options.style) root.setOverrideUserInterfaceStyle(previous);
  if (status != CAIRO_STATUS_SUCCESS)
    return R::failure(renderError(cairo_status_to_string(status)));
  return R::success(image);
}

// Rendering and encoding finish before the file is opened, so a failure in either leaves an
// existing file at that path untouched.
Result<void> Renderer::writePng(View& root, const std::string& path, const RenderOptions& options) {
  auto image = render(root, options);
  if (image.isFailure()) return Result<void>::failure(image.failureError());
  auto bytes = image.successValue()->pngData();
  if (bytes.isFailure()) return Result<void>::failure(bytes.failureError());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Result<void>::failure(renderError("cannot write " + path));
  const auto& data = bytes.successValue();
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // Closed even after a short write, so the handle is not leaked. Buffered data may reach the disk
  // only at this point, so a failed close counts as a failed write.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) return Result<void>::failure(renderError("cannot write " + path));
  return Result<void>::success();
}

}  // namespace platform::ui::render
