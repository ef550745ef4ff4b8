// Device blocks named as the operator finds them, in the language of the
// interface: by the captions of the page and group that show the block ("Kreis
// 1 Temperatur", "Relais 2", "Einheiten Druck", the device's baud rate by the
// settings dialog's), only the longer of two captions where one says the other
// again ("Benutzerdefinierte Einheiten", "Systemtyp") and the group alone where
// it is all its page holds ("Analogausgang 1"); a table as its editor's
// caption with the circuits that open it ("Realgasfaktoren (Kreis 1)"); and a
// block that no page shows says so ("Analogausgang 3 (auf keiner Seite)"). The
// words of one name are joined by no-break spaces (U+00A0), so that a box or
// the status bar never breaks a name across lines. One scheme for the reports
// of blocks that may not have reached the device, of pages shown without
// values, and of the parts a parameter file lacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/block_commands.h"

namespace services {

std::string BlockName(uint16_t block_address);
// The names of the blocks, each once, in the order they first come, joined
// with ", ": blocks of one kind that follow each other with rising numbers are
// named together as ParameterBlockNames does, and the frames of one table are
// one name.
std::string BlockNames(const std::vector<uint16_t>& block_addresses);

// The blocks of one kind with the indexes first..last, in as few names as the
// pages allow, each once: "Relais 1–2", but "Kreis 1 Temperatur", "Kreis 2
// Temperatur", and "Analogausgang 1–2", "Analogausgang 3–4 (auf keiner Seite)".
std::vector<std::string> ParameterBlockNames(devicelink::TParameterBlockKind kind, int first,
                                             int last);

// The remarks of a parameter set, named as their page.
std::string RemarksName();

}  // namespace services
