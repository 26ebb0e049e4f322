// Модуль → Диаграмма каналов: the channel timeline of the module in use. Its
// history is gathered from the start (the panel's state reads and commands,
// and what other programs append to the journal file), so the window shows
// the session so far whenever it is opened.
#ifndef ORVEX_APP_TIMELINE_AID_H
#define ORVEX_APP_TIMELINE_AID_H

#include <cstdint>

#include "driver/tlorvex_journal.h"

namespace orvexaids {

class ChannelTimelineWindow;
class TimelineFeed;

// Once, after the journal has been opened (or left closed).
void installTimeline();

// What the driver's journal listener hears, passed on: a state read (null
// states: the read failed) and a journal entry of this process.
void timelineHeardRead(const std::uint16_t* states);
void timelineHeardEntry(const TlorvexJournalRecord& record);

// Null until installed / first opened.
TimelineFeed* timelineFeed();
ChannelTimelineWindow* timelineWindow();

}  // namespace orvexaids

extern "C" void W_Timeline(int menuBar, int menuItem, void* callbackData, int panel);

#endif
