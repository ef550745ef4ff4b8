// The one notion of the connected device: a connection. It begins when the
// program opens its port for a device and ends when that port closes or its
// link is lost. Everything that holds what a device reported, or what a device
// is to receive, carries the connection it belongs to (the record marks, the
// runs of exchanges, the commands kept for later, the table grids), and is
// valid only while that connection lasts.
//
// Only the code that opens ports begins connections. The settings dialog's
// OK opens the port again even when nothing changed; when it stays on the
// same port, the link was never lost, and the device names itself as before
// (identification and serial number), the new opening continues the
// connection it replaced: nothing bound to it is lost. Any other opening is a
// new connection.
#pragma once

#include <cstdint>
#include <string>

namespace serial {
class TSioComPort;
}

namespace devicelink {

// A device as it names itself.
struct TDeviceName {
  std::string ident;   // the model's identification
  std::string serial;  // the serial number

  // Both read: the name tells one device from another.
  bool Known() const { return !ident.empty() && !serial.empty(); }
  bool operator==(const TDeviceName&) const = default;
};

struct TConnection {
  // Process-wide, increasing, never reused; 0: no connection.
  uint64_t number = 0;
  // The port's COM number, for messages; 0 without a connection.
  uint16_t com_number = 0;
  // The device, once it has named itself; empty before.
  TDeviceName device;

  bool Empty() const { return number == 0; }
  // The same connection (a continued one keeps its number).
  bool operator==(const TConnection& other) const { return number == other.number; }
};

// The connection in force: empty while the program is offline, the port is
// closed or its link has been lost. A connection that has ended never comes
// back, whatever is opened afterwards.
TConnection CurrentConnection();

// The port has just been opened for a device (by the port opening code only):
// a new connection begins. `replaced` is the connection in force right before
// the port was closed for this opening; the new one may continue it once the
// device has named itself (ConnectionIdentified).
void ConnectionOpened(const serial::TSioComPort& port, const TConnection& replaced);

// The device on the connection in force has named itself. When the
// connection replaced one on the same port and the device is the same, the
// earlier connection continues: its number is the connection's again, and the
// runs bound to the new number are bound to it. True when it continued.
bool ConnectionIdentified(const TDeviceName& device);

// The link of the connection in force is lost (the adapter unplugged, the
// port gone), or its port was closed: it ends.
void ConnectionEnded();

}  // namespace devicelink
