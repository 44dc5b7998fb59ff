#pragma once
// The channel of a chromatogram document: the one its instrument record names. A new document
// gets its data lines from the channel's detectors.
#include <string>

namespace elx {

class TAcqData;
class TChannel;
class TChannels;

// The channel the document's instrument names; null when there is none of that name.
TChannel* DocumentChannel(const TAcqData& doc, const TChannels& channels);

// Makes the data lines of a new document from the detectors of its channel: each detector of
// the channel's device mode feeds a line by its address (a line without address takes the
// first detector's), its "ADCSAMPPER" property gives the line's point period, and the data
// timeout grows to cover three messages. Empty lines beyond the template's that no detector
// feeds go. An unknown channel name is cleared and no line is made.
void CreateDataLinesByDevices(TAcqData& doc, const TChannels& channels);

// New documents make their lines from these channels from now on (null: no channels).
void InstallAcqChannels(const TChannels* channels);

}  // namespace elx
