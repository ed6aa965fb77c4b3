/*
 * Unpacks a request's variant and forwards it to the text or multipart overload that fits the
 * alternative held. The typed answer returns through a small adapter, which wraps a success in the
 * matching output and leaves a failure's error as it is.
 */
#include "TranslationKit/Translation/TranslationService.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace translationkit {

void TranslationService::translate(const TranslatorRequest& request,
                                   TranslatorOutputCallback callback) {
  std::visit(
      [&](const auto& data) {
        using Data = std::decay_t<decltype(data)>;
        // Chosen at compile time for each alternative, since the two overloads take different
        // arguments. Both branches may move the callback because one visit runs just one of them.
        if constexpr (std::is_same_v<Data, TextInput>) {
          translate(data.text, data.source, data.target, data.targetAdditions, request.input,
                    [callback = std::move(callback)](
                        platform::Result<std::shared_ptr<const TextTranslationResult>> result) {
                      callback(result.map(
                          [](const auto& text) -> TranslatorOutput { return TextOutput{text}; }));
                    });
        } else {
          translate(data.texts, data.source, data.target, request.input,
                    [callback =
                         std::move(callback)](platform::Result<MultipartTranslationResult> result) {
                      callback(result.map([](const auto& multipart) -> TranslatorOutput {
                        return MultipartOutput{multipart};
                      }));
                    });
        }
      },
      request.data);
}

}  // namespace translationkit
