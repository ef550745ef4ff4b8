/*
 * Defines the global device records and keeps both kinds of block marks inside CurrentParameters.
 * A set taken by Capture and put back by Commit therefore carries its marks with it.
 */
#include "devicelink/device_data.h"

#include "devicelink/connection.h"

namespace devicelink {

TParameterRecords CurrentParameters;
TOperatingMode OperatingMode{};

std::array<TCircuitValues, 2> LiveValues;
std::array<float, 4> OutputCurrents{};
TPasswordBlock PasswordBlock;
std::string DeviceIdent;
std::string DeviceSerialNo;
TDeviceClock DeviceClock;
double ClockOffset = 0;
TDeviceErrorLog DeviceErrorLog;
std::array<std::array<TIntegratorRecord, 8>, 2> IntegratorHistory{};
std::unique_ptr<TTrendStore> TrendStore;
std::unique_ptr<TPropertyTable> TableData;
TSatTable UserSatTable{};

void MarkReported(uint16_t block_address, bool reported) {
  const TConnection connection = CurrentConnection();
  // Without a connection, even a successful report erases the mark; a mark is only ever stored
  // with a connection's number.
  if (reported && !connection.Empty()) {
    CurrentParameters.ReportedBlocks[block_address] = connection.number;
  } else {
    CurrentParameters.ReportedBlocks.erase(block_address);
  }
}

void MarkUnconfirmed(uint16_t block_address, bool unconfirmed) {
  if (unconfirmed) {
    CurrentParameters.UnconfirmedBlocks.insert(block_address);
  } else {
    CurrentParameters.UnconfirmedBlocks.erase(block_address);
  }
}

bool Unconfirmed(uint16_t block_address) {
  return CurrentParameters.UnconfirmedBlocks.count(block_address) != 0;
}

void ForgetReported() {
  CurrentParameters.ReportedBlocks.clear();
  CurrentParameters.UnconfirmedBlocks.clear();
}

TParameterRecords TParameterRecords::Capture() {
  return CurrentParameters;
}

void TParameterRecords::Commit() const {
  // This replaces the whole set, marks included. The inline globals refer into CurrentParameters,
  // so they see the new values.
  CurrentParameters = *this;
}

// OperatingMode lies outside CurrentParameters, so it is reset on its own.
void ResetDeviceData() {
  CurrentParameters = {};
  OperatingMode = {};
  LiveValues = {};
  OutputCurrents = {};
  PasswordBlock = {};
  DeviceIdent.clear();
  DeviceSerialNo.clear();
  DeviceClock = {};
  ClockOffset = 0;
  DeviceErrorLog = {};
  IntegratorHistory = {};
  UserSatTable = {};
  ForgetReported();
}

}  // namespace devicelink
