/*
 * Builds the analytics events and their reported strings from one X-macro list, so that a case and
 * its string are always written together. The list is expanded twice: through
 * SHAREDAPPKIT_NAME_CASE it gives the enumerators, and through SHAREDAPPKIT_NAME_TABLE the array
 * of strings, both in list order. name() then finds an event's string by using the case's number
 * as an index into that array. The way back, fromString, searches the same array for an exact
 * match.
 */
#pragma once

#include <string_view>

#include "SharedAppKit/Events/NameTable.h"

namespace sharedappkit {

// Product events sent with properties through `track`. The first ones are
// named as their identifiers; the later ones carry a phrase, and the
// identifier is that phrase in lower case with "_" for the spaces.
#define SHAREDAPPKIT_ANALYTICS_EVENTS(X)                                    \
  X(first_open, "first_open")                                               \
  X(viewed_welcome_intro, "viewed_welcome_intro")                           \
  X(viewed_questionnaire, "viewed_questionnaire")                           \
  X(tapped_questionnaire, "tapped_questionnaire")                           \
  X(submitted_questionnaire, "submitted_questionnaire")                     \
  X(viewed_prepermission, "viewed_prepermission")                           \
  X(submitted_prepermission, "submitted_prepermission")                     \
  X(skipped_prepermission, "skipped_prepermission")                         \
  X(viewed_pushpermission, "viewed_pushpermission")                         \
  X(selected_pushpermission, "selected_pushpermission")                     \
  X(skipped_pushpermission, "skipped_pushpermission")                       \
  X(viewed_emailprompt, "viewed_emailprompt")                               \
  X(entered_emailprompt, "entered_emailprompt")                             \
  X(submitted_emailprompt, "submitted_emailprompt")                         \
  X(skipped_emailprompt, "skipped_emailprompt")                             \
  X(completed_onboarding, "completed_onboarding")                           \
  X(viewed_debug, "viewed_debug")                                           \
  X(text_translated, "Text translated")                                     \
  X(voice_translated, "Voice translated")                                   \
  X(camera_translated, "Camera translated")                                 \
  X(ar_translated, "AR translated")                                         \
  X(website_translated, "Website translated")                               \
  X(alternative_translation_displayed, "Alternative translation displayed") \
  X(verb_conjugation_displayed, "Verb conjugation displayed")               \
  X(account_created, "Account created")                                     \
  X(offline_package_installed, "Offline package installed")                 \
  X(tts_audio_played, "TTS audio played")                                   \
  X(push_notifications_enabled, "Push notifications enabled")               \
  X(translation_shared, "Translation shared")                               \
  X(translation_favorited, "Translation favorited")                         \
  X(support_email_sent, "Support email sent")                               \
  X(app_launched, "App launched")                                           \
  X(keyboard_extension_launched, "Keyboard extension launched")             \
  X(imessage_extension_launched, "iMessage extension launched")             \
  X(today_extension_launched, "Today extension launched")                   \
  X(share_extension_launched, "Share extension launched")                   \
  X(web_extension_launched, "Web extension launched")                       \
  X(text_opened, "Text opened")                                             \
  X(web_opened, "Web opened")                                               \
  X(camera_opened, "Camera opened")                                         \
  X(phrasebook_opened, "Phrasebook opened")                                 \
  X(voice_opened, "Voice opened")                                           \
  X(ar_opened, "AR opened")                                                 \
  X(history_opened, "History opened")                                       \
  X(favorites_opened, "Favorites opened")                                   \
  X(keyboard_opened, "Keyboard opened")                                     \
  X(imessage_opened, "iMessage opened")                                     \
  X(watch_opened, "Watch opened")                                           \
  X(share_opened, "Share opened")                                           \
  X(today_opened, "Today opened")                                           \
  X(siri_opened, "Siri opened")                                             \
  X(flashcards_opened, "Flashcards opened")                                 \
  X(flashcard_widget_opened, "Flashcard widget opened")

// The cases are numbered from 0 in list order, so text_translated is 17 and tts_audio_played is
// 26. A line inserted in the middle shifts the numbers after it, so keep the string, not the
// number, in anything that outlives a build. A new event needs one line in the list, and the count
// of 53 in Names_test.cpp has to follow.
enum class AnalyticsEvent { SHAREDAPPKIT_ANALYTICS_EVENTS(SHAREDAPPKIT_NAME_CASE) };

// The general NameTable is declared without a body, so this specialization is what makes the
// enumeration satisfy NamedEnum. It must come before name(), whose call to toString needs the
// table.
template <>
struct NameTable<AnalyticsEvent> {
  // The array takes its length from the list, so there is no size to keep in step. Strings must
  // differ from one another: fromString returns the first match, and a repeated string would turn
  // the later case into the earlier one.
  SHAREDAPPKIT_NAME_TABLE(SHAREDAPPKIT_ANALYTICS_EVENTS)
};

// The event's string value, under which it is reported.
constexpr std::string_view name(AnalyticsEvent event) { return toString(event); }

}  // namespace sharedappkit
