// tlorvex: the ORVEX-2 driver's entry points. Argument checks, the table of
// open sessions and the status texts live here; register I/O is protocol.cpp.
//
// Every text leaves this library in Windows-1251 (the file is compiled with
// -fexec-charset=CP1251) and fits the caller's 256-byte buffer.
#include "driver/tlorvex.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "driver/entry_points.h"
#include "driver/protocol_io.h"

namespace {

using namespace orvex;

constexpr size_t TEXT_SIZE = 256;  // the caller's buffers: 255 bytes and the terminator
constexpr const char* DRIVER_REVISION = "tlorvex 1.0.0";

// What the last failed call was doing, kept until the caller asks for the text.
struct Failure {
  ViStatus status = VI_SUCCESS;
  std::string detail;  // appended to the status's own text
};

struct Session {
  ViSession rm = VI_NULL;  // the resource manager this driver opened for the session
  ViSession instr =
      VI_NULL;  // the instrument session; VI_NULL once it closed but the manager did not
  Failure last;
};

struct Driver {
  std::mutex lock;
  std::map<ViSession, Session> sessions;
  Failure unbound;  // the last failure of a call that has no open session to keep it in
};

// Never destroyed: a program may close its sessions from an exit handler
// (a lost display ends the process through exit), after static destructors
// of objects made later than that handler's registration have run.
Driver& driver() {
  static Driver* const d = new Driver;
  return *d;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[TEXT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Copies a text into a caller's 256-byte buffer, cut to fit.
void putText(ViChar out[], const std::string& text) {
  std::snprintf(out, TEXT_SIZE, "%s", text.c_str());
}

ViStatus fail(Failure& record, ViStatus status, std::string detail) {
  record = Failure{status, std::move(detail)};
  return status;
}

ViStatus paramError(Failure& record, int position, const std::string& what) {
  return fail(record, VI_ERROR_PARAMETER1 + (position - 1), ": " + what);
}

const char* statusBaseText(ViStatus status) {
  switch (status) {
    case VI_SUCCESS:
      return "Операция выполнена успешно";
    case VI_ERROR_SYSTEM_ERROR:
      return "Системная ошибка библиотеки VISA";
    case VI_ERROR_INV_OBJECT:
      return "Недействительный сеанс: модуль не открыт или уже закрыт";
    case VI_ERROR_RSRC_LOCKED:
      return "Ресурс заблокирован другим сеансом";
    case VI_ERROR_INV_EXPR:
      return "Неверное выражение поиска ресурсов";
    case VI_ERROR_RSRC_NFOUND:
      return "Ресурс не найден";
    case VI_ERROR_INV_RSRC_NAME:
      return "Неверное имя ресурса";
    case VI_ERROR_INV_ACC_MODE:
      return "Неверный режим доступа";
    case VI_ERROR_TMO:
      return "Истекло время ожидания";
    case VI_ERROR_NSUP_ATTR:
      return "Атрибут не поддерживается";
    case VI_ERROR_BERR:
      return "Ошибка шины VXI";
    case VI_ERROR_ALLOC:
      return "Недостаточно памяти";
    case VI_ERROR_IO:
      return "Ошибка ввода-вывода";
    case VI_ERROR_INV_SPACE:
      return "Неверное адресное пространство";
    case VI_ERROR_INV_OFFSET:
      return "Неверное смещение регистра";
    case VI_ERROR_INV_WIDTH:
      return "Неверная разрядность доступа";
    case VI_ERROR_NSUP_OFFSET:
      return "Смещение регистра не поддерживается";
    case VI_ERROR_NSUP_OPER:
      return "Операция не поддерживается библиотекой VISA";
    case VI_ERROR_RSRC_BUSY:
      return "Ресурс занят";
    case VI_ERROR_LIBRARY_NFOUND:
      return "Библиотека VISA не найдена";
    case VI_WARN_NSUP_ID_QUERY:
      return "Проверка идентификатора не поддерживается";
    case VI_WARN_NSUP_RESET:
      return "Сброс не поддерживается";
    case VI_WARN_NSUP_SELF_TEST:
      return "Самоконтроль не поддерживается";
    case VI_WARN_NSUP_ERROR_QUERY:
      return "Запрос ошибки не поддерживается";
    case VI_WARN_NSUP_REV_QUERY:
      return "Запрос версии не поддерживается";
    case VI_ERROR_PARAMETER1:
      return "Неверное значение параметра 1";
    case VI_ERROR_PARAMETER2:
      return "Неверное значение параметра 2";
    case VI_ERROR_PARAMETER3:
      return "Неверное значение параметра 3";
    case VI_ERROR_PARAMETER4:
      return "Неверное значение параметра 4";
    case VI_ERROR_PARAMETER5:
      return "Неверное значение параметра 5";
    case VI_ERROR_PARAMETER6:
      return "Неверное значение параметра 6";
    case VI_ERROR_PARAMETER7:
      return "Неверное значение параметра 7";
    case VI_ERROR_PARAMETER8:
      return "Неверное значение параметра 8";
    case VI_ERROR_FAIL_ID_QUERY:
      return "Модуль не прошёл проверку идентификатора";
    case VI_ERROR_INV_RESPONSE:
      return "Неверный ответ модуля";
    case TLORVEX_ERROR_CMD_REFUSED:
      return "Модуль отказался выполнить команду";
    case TLORVEX_ERROR_NOT_OPEN:
      return "Сеанс модуля не открыт";
    case TLORVEX_ERROR_NO_TIME:
      return "Для выбранного канала не задано время программной команды";
    default:
      return nullptr;
  }
}

std::string statusText(ViStatus status, const Failure* context) {
  const char* base = statusBaseText(status);
  std::string text =
      base != nullptr ? base
      : status < VI_SUCCESS
          ? format("Неизвестная ошибка 0x%08X", static_cast<unsigned>(status))
          : format("Неизвестный код завершения 0x%08X", static_cast<unsigned>(status));
  if (context != nullptr && context->status == status) text += context->detail;
  return text;
}

std::string refusalReasons(uint16_t cmdStatus) {
  static const std::pair<uint16_t, const char*> reasons[] = {
      {CMDST_BAD_COMMAND, "неизвестный код команды"},
      {CMDST_BAD_CHANNEL, "неверный номер канала"},
      {CMDST_BAD_TIME, "время вне диапазона счётчика"},
      {CMDST_BAD_MASK, "неверная маска каналов"},
      {CMDST_BAD_LEVEL, "неверный уровень ручной команды"},
      {CMDST_NO_TIME, "для канала не задано время программной команды"},
  };
  std::string text;
  uint16_t known = 0;
  for (const auto& [bit, reason] : reasons) {
    known |= bit;
    if ((cmdStatus & bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += reason;
  }
  if ((cmdStatus & ~known) != 0) {
    if (!text.empty()) text += ", ";
    text += format("код отказа 0x%04X", cmdStatus);
  }
  return text;
}

// What the VISA library says of a session's failure beyond the status's own
// text (which process holds the module, say), or nothing. A library that has
// nothing more to say gives the same text with and without the session.
std::string visaDetail(ViSession instr, ViStatus status) {
  char withSession[TEXT_SIZE] = "", plain[TEXT_SIZE] = "";
  if (viStatusDesc(instr, status, withSession) != VI_SUCCESS) return "";
  viStatusDesc(VI_NULL, status, plain);
  const size_t n = std::strlen(plain);
  if (n == 0 || std::strncmp(withSession, plain, n) != 0) return "";
  std::string more = withSession + n;
  while (!more.empty() && (more.front() == ' ' || more.front() == '(')) more.erase(0, 1);
  if (!more.empty() && more.back() == ')') more.pop_back();
  // Only printable ASCII goes into the driver's CP1251 text.
  for (char& c : more)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return more;
}

// One call's work on the module: its register accesses and, if one fails or
// the module refuses, what the error text says the driver was doing.
class Operation {
 public:
  // A fixed text is only pointed to: a poll makes no copy of a text it shows
  // only when it fails.
  Operation(Failure& record, ViSession instr, const char* what)
      : record_(record), instr_(instr), regs_(instr), what_(what) {}
  Operation(Failure& record, ViSession instr, std::string what)
      : record_(record), instr_(instr), regs_(instr), owned_(std::move(what)),
        what_(owned_.c_str()) {}
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  ViStatus read(uint16_t offset, uint16_t* value) { return check(regs_.read(offset, value)); }
  ViStatus write(uint16_t offset, uint16_t value) { return check(regs_.write(offset, value)); }
  ViStatus readChannels(uint16_t low, uint16_t high, uint32_t* channels) {
    return check(regs_.readChannels(low, high, channels));
  }
  ViStatus readBlock(uint16_t first, uint16_t* values, size_t count) {
    return check(regs_.readBlock(first, values, count));
  }
  ViStatus writeMask(uint32_t mask) { return check(regs_.writeMask(mask)); }
  ViStatus writeTime(uint32_t ticks) { return check(regs_.writeTime(ticks)); }

  // Runs a command whose operands are loaded; a refusal becomes a driver status.
  ViStatus command(uint16_t code) {
    uint16_t cmdStatus = CMDST_OK;
    ViStatus s = check(regs_.execute(code, &cmdStatus));
    if (s < VI_SUCCESS) return s;
    if (cmdStatus == CMDST_OK) return VI_SUCCESS;
    ViStatus refused =
        cmdStatus == CMDST_NO_TIME ? TLORVEX_ERROR_NO_TIME : TLORVEX_ERROR_CMD_REFUSED;
    // A missing stored time says all there is to say in its own status text.
    std::string reasons = refused == TLORVEX_ERROR_NO_TIME ? "" : ": " + refusalReasons(cmdStatus);
    return fail(record_, refused, std::string(" при ") + what_ + reasons);
  }

  ViStatus failWith(ViStatus status, const std::string& why) {
    return fail(record_, status, std::string(" при ") + what_ + ": " + why);
  }

 private:
  ViStatus check(ViStatus s) {
    if (s < VI_SUCCESS) {
      const RegisterFault& f = regs_.fault();
      const std::string more = visaDetail(instr_, s);
      fail(record_, s,
           format(" при %s (%s регистра 0x%02X)%s%s", what_, f.write ? "запись" : "чтение",
                  static_cast<unsigned>(f.offset), more.empty() ? "" : ". VISA: ",
                  more.c_str()));
    }
    return s;
  }

  Failure& record_;
  ViSession instr_;
  ModuleRegisters regs_;
  std::string owned_;
  const char* what_;
};

// The opening every entry point shares: the driver's lock for the whole call,
// the failure of an earlier call without a session forgotten, and, given a
// handle, the open session behind it with its own last failure cleared.
class Call {
 public:
  Call() : driver_(driver()), guard_(driver_.lock) { driver_.unbound = Failure{}; }
  explicit Call(ViSession vi) : Call() {
    if (vi == VI_NULL) {
      refusal_ = TLORVEX_ERROR_NOT_OPEN;
      return;
    }
    auto it = driver_.sessions.find(vi);
    if (it == driver_.sessions.end()) {
      refusal_ = VI_ERROR_INV_OBJECT;
      return;
    }
    session_ = &it->second;
    session_->last = Failure{};
    // A close that failed half-way left only the manager open: the module is
    // closed, and nothing but another close has anything to do.
    if (session_->instr == VI_NULL) {
      refusal_ = fail(session_->last, TLORVEX_ERROR_NOT_OPEN,
                      ": модуль закрыт, не закрыт менеджер ресурсов VISA");
    }
  }

  // False when the handle names no open session; refusal() is then the status.
  bool open() const { return session_ != nullptr && refusal_ == VI_SUCCESS; }
  // The handle is in the table, open or half-closed.
  bool known() const { return session_ != nullptr; }
  ViStatus refusal() const { return refusal_; }
  Session& session() { return *session_; }
  // Where this call's failure is kept for the error text.
  Failure& record() { return session_ != nullptr ? session_->last : driver_.unbound; }
  Driver& state() { return driver_; }

 private:
  Driver& driver_;
  std::lock_guard<std::mutex> guard_;
  Session* session_ = nullptr;
  ViStatus refusal_ = VI_SUCCESS;
};

bool validChannel(ViInt16 channel) {
  return channel >= 1 && channel <= CHANNELS;
}

std::string channelProblem(ViInt16 channel) {
  return format("номер канала %d вне диапазона 1..%d", channel, CHANNELS);
}

// Times are written with the decimal comma, as the panel and the manual write them.
std::string timeProblem(ViReal64 time) {
  std::string value = format("%.10g", time);
  std::replace(value.begin(), value.end(), '.', ',');
  return "время " + value + " с вне диапазона 0,001..16777,215 с (шаг 0,001 с)";
}

std::string onOffProblem(ViInt16 state) {
  return format("значение %d, допустимы 0 (выключить) и 1 (включить)", state);
}

// Checks channel flags and turns them into a mask; on a bad flag records the error.
ViStatus maskOf(Failure& record, int position, const ViInt16 flags[], uint32_t* mask) {
  if (flags == nullptr) return paramError(record, position, "массив признаков каналов не задан");
  int bad = 0;
  if (!maskFromFlags(flags, mask, &bad)) {
    return paramError(record, position,
                      format("признак канала %d равен %d, допустимы 0 и 1", bad + 1, flags[bad]));
  }
  return VI_SUCCESS;
}

ViStatus checkIdentity(Operation& op, const char* rsrcName) {
  uint16_t id = 0;
  uint16_t type = 0;
  ViStatus s = op.read(REG_ID, &id);
  if (s < VI_SUCCESS) return s;
  s = op.read(REG_DEVICE_TYPE, &type);
  if (s < VI_SUCCESS) return s;
  unsigned manufacturer = id & 0x0FFF;
  unsigned model = type & 0x0FFF;
  if (manufacturer == MANUFACTURER_ID && model == MODEL_CODE) return VI_SUCCESS;
  return op.failWith(VI_ERROR_FAIL_ID_QUERY,
                     format("%.120s не ORVEX-2 (изготовитель 0x%03X, модель 0x%03X)", rsrcName,
                            manufacturer, model));
}

std::string selfTestReport(uint32_t faulty, int* count) {
  std::string list;
  *count = 0;
  for (int ch = 1; ch <= CHANNELS; ++ch) {
    if ((faulty & channelBit(ch)) == 0) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(ch);
    ++*count;
  }
  if (*count == 0) return "Самоконтроль пройден: все 24 канала исправны";
  if (*count == 1) return "Самоконтроль не пройден: неисправен канал " + list;
  return "Самоконтроль не пройден: неисправны каналы " + list;
}

// A timed command on one channel (storing its programmed time, or running it
// for a time): the channel, then the time, then the command code.
ViStatus channelTimeCommand(ViSession vi, ViInt16 channel, ViReal64 time, const std::string& what,
                            uint16_t code) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  if (!validChannel(channel)) return paramError(record, 2, channelProblem(channel));
  uint32_t ticks = 0;
  if (!ticksFromSeconds(time, &ticks)) return paramError(record, 3, timeProblem(time));
  Operation op(record, call.session().instr, what);
  ViStatus s = VI_SUCCESS;
  if ((s = op.write(REG_CHANNEL, static_cast<uint16_t>(channel))) < VI_SUCCESS) return s;
  if ((s = op.writeTime(ticks)) < VI_SUCCESS) return s;
  return op.command(code);
}

// The test proper on an open session; on success writes the result and the report.
ViStatus runSelfTest(Session& session, ViInt16* result, ViChar message[]) {
  if (result == nullptr)
    return paramError(session.last, 2, "нет места для результата самоконтроля");
  if (message == nullptr)
    return paramError(session.last, 3, "нет места для сообщения самоконтроля");
  Operation op(session.last, session.instr, "самоконтроле модуля");
  uint16_t done = 0;
  uint32_t faulty = 0;
  ViStatus s = op.command(CMD_SELF_TEST);
  if (s < VI_SUCCESS) return s;
  if ((s = op.read(REG_TEST_DONE, &done)) < VI_SUCCESS) return s;
  if (done != 1)
    return op.failWith(VI_ERROR_INV_RESPONSE, "модуль не сообщил о завершении самоконтроля");
  if ((s = op.readChannels(REG_TEST_LOW, REG_TEST_HIGH, &faulty)) < VI_SUCCESS) return s;
  int count = 0;
  putText(message, selfTestReport(faulty, &count));
  *result = static_cast<ViInt16>(count);
  return VI_SUCCESS;
}

}  // namespace

namespace entry {

ViStatus tlorvex_init(ViRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession* vi) {
  Call call;
  Failure& record = call.record();
  if (vi != nullptr) *vi = VI_NULL;
  if (rsrcName == nullptr) return paramError(record, 1, "имя ресурса не задано");
  if (strnlen(rsrcName, TEXT_SIZE) >= TEXT_SIZE) {
    return paramError(record, 1, "имя ресурса длиннее 255 символов");
  }
  if (idQuery > 1) {
    return paramError(record, 2, format("проверка идентификатора %u, допустимы 0 и 1", idQuery));
  }
  if (reset > 1) return paramError(record, 3, format("сброс %u, допустимы 0 и 1", reset));
  if (vi == nullptr) return paramError(record, 4, "нет места для дескриптора сеанса");

  ViSession rm = VI_NULL;
  ViStatus s = viOpenDefaultRM(&rm);
  if (s < VI_SUCCESS) return fail(record, s, " при открытии менеджера ресурсов VISA");
  ViSession instr = VI_NULL;
  s = viOpen(rm, rsrcName, VI_NO_LOCK, VI_TMO_IMMEDIATE, &instr);
  if (s < VI_SUCCESS) {
    viClose(rm);
    return fail(record, s, format(" при открытии модуля %.200s", rsrcName));
  }
  ViStatus openStatus = s;  // a warning of the open is passed on with the session

  if (idQuery == VI_TRUE) {
    Operation op(record, instr, "проверке идентификатора модуля");
    s = checkIdentity(op, rsrcName);
  }
  if (s >= VI_SUCCESS && reset == VI_TRUE) {
    Operation op(record, instr, "сбросе модуля");
    s = op.command(CMD_RESET);
  }
  if (s < VI_SUCCESS) {
    // Closing the manager closes the instrument too; both are closed to be sure.
    viClose(instr);
    viClose(rm);
    return s;
  }
  call.state().sessions[instr] = Session{rm, instr, Failure{}};
  *vi = instr;
  return openStatus;
}

ViStatus tlorvex_close(ViSession vi) {
  Call call(vi);
  if (!call.known()) return call.refusal();
  Session& session = call.session();
  session.last = Failure{};
  // The session leaves the table only once its instrument and its manager have
  // both closed: a close that fails half-way keeps it, and the next close
  // closes only what is still open.
  ViStatus s = VI_SUCCESS;
  if (session.instr != VI_NULL) {
    s = viClose(session.instr);
    if (s < VI_SUCCESS) return fail(session.last, s, " при закрытии сеанса модуля");
    session.instr = VI_NULL;
  }
  s = viClose(session.rm);
  if (s < VI_SUCCESS) {
    return fail(session.last, s, " при закрытии менеджера ресурсов VISA (модуль уже закрыт)");
  }
  call.state().sessions.erase(vi);
  return VI_SUCCESS;
}

ViStatus tlorvex_reset(ViSession vi) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Operation op(call.record(), call.session().instr, "сбросе модуля");
  return op.command(CMD_RESET);
}

ViStatus tlorvex_self_test(ViSession vi, ViInt16* result, ViChar message[]) {
  // Until the test has run, the outputs say it has not passed: a caller that
  // looks only at them never takes a failed call for a passed test.
  if (result != nullptr) *result = -1;
  if (message != nullptr) message[0] = '\0';
  Call call(vi);
  ViStatus s = call.open() ? runSelfTest(call.session(), result, message) : call.refusal();
  if (s >= VI_SUCCESS) return s;
  if (message != nullptr) {
    putText(message, "Самоконтроль не выполнен: " + statusText(s, &call.record()));
  }
  return s;
}

ViStatus tlorvex_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]) {
  // The driver's own revision needs no module, so it is given even without one.
  if (driverRev != nullptr) putText(driverRev, DRIVER_REVISION);
  if (instrRev != nullptr) instrRev[0] = '\0';
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  if (driverRev == nullptr) return paramError(record, 2, "нет места для версии драйвера");
  if (instrRev == nullptr) return paramError(record, 3, "нет места для версии модуля");
  Operation op(record, call.session().instr, "чтении версии микропрограммы модуля");
  uint16_t firmware = 0;
  ViStatus s = op.read(REG_FIRMWARE, &firmware);
  if (s < VI_SUCCESS) return s;
  // BCD major.minor: 0x0102 reads "1.02".
  putText(instrRev, format("%X.%02X", firmware >> 8, firmware & 0xFFu));
  return VI_SUCCESS;
}

ViStatus tlorvex_error_message(ViSession vi, ViStatus status, ViChar message[]) {
  // The one entry point that reads what the last call left instead of starting
  // a new one, so it takes the lock without clearing any failure.
  Driver& d = driver();
  std::lock_guard<std::mutex> guard(d.lock);
  if (message == nullptr) return VI_ERROR_PARAMETER3;
  auto it = vi != VI_NULL ? d.sessions.find(vi) : d.sessions.end();
  const Failure* context = it != d.sessions.end() ? &it->second.last : &d.unbound;
  putText(message, statusText(status, context));
  return VI_SUCCESS;
}

ViStatus tlorvex_set_cmd_time(ViSession vi, ViInt16 channel, ViReal64 time) {
  return channelTimeCommand(vi, channel, time,
                            format("задании времени программной команды канала %d", channel),
                            CMD_SET_TIME);
}

ViStatus tlorvex_start(ViSession vi, ViInt16 flags[]) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  uint32_t mask = 0;
  ViStatus s = VI_SUCCESS;
  if ((s = maskOf(record, 2, flags, &mask)) < VI_SUCCESS) return s;
  Operation op(record, call.session().instr, "пуске программы");
  if ((s = op.writeMask(mask)) < VI_SUCCESS) return s;
  return op.command(CMD_START);
}

ViStatus tlorvex_command(ViSession vi, ViInt16 channel, ViReal64 time) {
  return channelTimeCommand(vi, channel, time, format("выдаче команды на канал %d", channel),
                            CMD_TIMED);
}

ViStatus tlorvex_group_command(ViSession vi, ViReal64 time, ViInt16 flags[]) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  uint32_t ticks = 0;
  if (!ticksFromSeconds(time, &ticks)) return paramError(record, 2, timeProblem(time));
  uint32_t mask = 0;
  ViStatus s = VI_SUCCESS;
  if ((s = maskOf(record, 3, flags, &mask)) < VI_SUCCESS) return s;
  Operation op(record, call.session().instr, "выдаче групповой команды");
  if ((s = op.writeMask(mask)) < VI_SUCCESS) return s;
  if ((s = op.writeTime(ticks)) < VI_SUCCESS) return s;
  return op.command(CMD_GROUP_TIMED);
}

ViStatus tlorvex_manual_cmd(ViSession vi, ViInt16 channel, ViInt16 state) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  if (!validChannel(channel)) return paramError(record, 2, channelProblem(channel));
  if (state != TLORVEX_OFF && state != TLORVEX_ON)
    return paramError(record, 3, onOffProblem(state));
  Operation op(record, call.session().instr, format("выдаче ручной команды на канал %d", channel));
  ViStatus s = VI_SUCCESS;
  if ((s = op.write(REG_CHANNEL, static_cast<uint16_t>(channel))) < VI_SUCCESS) return s;
  if ((s = op.write(REG_LEVEL, static_cast<uint16_t>(state))) < VI_SUCCESS) return s;
  return op.command(CMD_MANUAL);
}

ViStatus tlorvex_manual_group_cmd(ViSession vi, ViInt16 state, ViInt16 flags[]) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  if (state != TLORVEX_OFF && state != TLORVEX_ON)
    return paramError(record, 2, onOffProblem(state));
  uint32_t mask = 0;
  ViStatus s = VI_SUCCESS;
  if ((s = maskOf(record, 3, flags, &mask)) < VI_SUCCESS) return s;
  Operation op(record, call.session().instr, "выдаче ручной групповой команды");
  if ((s = op.writeMask(mask)) < VI_SUCCESS) return s;
  if ((s = op.write(REG_LEVEL, static_cast<uint16_t>(state))) < VI_SUCCESS) return s;
  return op.command(CMD_MANUAL_GROUP);
}

ViStatus tlorvex_state(ViSession vi, ViUInt16 states[]) {
  Call call(vi);
  if (!call.open()) return call.refusal();
  Failure& record = call.record();
  if (states == nullptr) return paramError(record, 2, "нет места для состояний каналов");
  Operation op(record, call.session().instr, "чтении состояний каналов");
  // Outputs and faults lie side by side: the four registers are one block read.
  static_assert(REG_OUTPUT_HIGH == REG_OUTPUT_LOW + 2 && REG_FAULT_LOW == REG_OUTPUT_LOW + 4 &&
                REG_FAULT_HIGH == REG_OUTPUT_LOW + 6);
  uint16_t regs[4] = {};
  if (const ViStatus s = op.readBlock(REG_OUTPUT_LOW, regs, 4); s < VI_SUCCESS) return s;
  const uint32_t on = channelsOf(regs[0], regs[1]);
  const uint32_t faulty = channelsOf(regs[2], regs[3]);
  // Written only when both reads succeeded, so the caller never sees half a picture.
  for (int ch = 1; ch <= CHANNELS; ++ch) {
    uint32_t bit = channelBit(ch);
    states[ch - 1] = (faulty & bit) != 0 ? TLORVEX_STATE_FAULT
                     : (on & bit) != 0   ? TLORVEX_STATE_ON
                                         : TLORVEX_STATE_OFF;
  }
  return VI_SUCCESS;
}

}  // namespace entry
