// Data side of a task module: the four-phase transfer between an output and a
// successor's input, physical channel accounting, and the data services that
// task bodies call. Included at the end of module.h.
#ifndef TARVEL_MODULE_DATA_TRANSFER_H
#define TARVEL_MODULE_DATA_TRANSFER_H

#include <algorithm>
#include <cstring>

namespace module_data_transfer_detail {

// Packs a short text into one word through Utils::string_to_ascii. The send path uses it to write
// the "Waiting" and "Tx" states into trace_packet.communication.
inline unsigned long long ascii_word(const char* text) {
  return Utils::string_to_ascii(text).to_uint64();
}

// The end of a request in peq_callback, set_initiator_phase_idle and set_target_phase_idle all
// write this constant. Every rest state therefore traces the same word.
const unsigned long long IDLE_WORD = 0x49646C65ULL;  // "Idle"

// Keeps what the trace shows of an answered request in a payload of the
// module's own, so the trace never reads a payload back in its sender's pool.
inline void copy_for_trace(const tlm::tlm_generic_payload& from, tlm::tlm_generic_payload& to, int& word) {
  // The word starts at -1, so a payload with no data pointer or fewer than 4 bytes still traces a
  // defined value. Only the first 4 bytes are kept: a 16-byte packet traces just its first int.
  word = -1;
  if (from.get_data_ptr() != nullptr && from.get_data_length() >= 4) std::memcpy(&word, from.get_data_ptr(), 4);
  to.set_command(from.get_command());
  to.set_address(from.get_address());
  to.set_response_status(from.get_response_status());
  // The copy points at the caller's word, so that word must outlive the copy. Both callers pass
  // responded_copy_word[i], a member that lives alongside responded_copy[i].
  to.set_data_ptr(reinterpret_cast<unsigned char*>(&word));
  to.set_data_length(4);
  to.set_streaming_width(4);
}

}  // namespace module_data_transfer_detail

// ---------------------------------------------------------------------------
// Buffers, addresses and lengths

template <int Ni, int No>
int* Module<Ni, No>::get_data_in_ptr(int i) {
  // The index is checked against Ni before data_in is read. The returned buffer is the one
  // send_end_req_method fills by memcpy from an accepted request.
  require_socket_index(i, Ni, Socket_side::Input, name(), "get_data_in_ptr");
  return data_in[i];
}

// Most name overloads below follow one pattern. They map the name to a socket index and, on -1,
// print an error and return a neutral value such as nullptr, 0, false or true. Otherwise they
// defer to the index overload.
template <int Ni, int No>
int* Module<Ni, No>::get_data_in_ptr(std::string connection) {
  int i = get_input_socket_id(connection);
  if (i == -1) {
    std::cerr << "ERROR: Unable to retrieve input socket ID from connection name" << std::endl;
    return nullptr;
  }
  return this->get_data_in_ptr(i);
}

template <int Ni, int No>
int* Module<Ni, No>::get_data_out_ptr(int o) {
  // initiator_process passes data_out[o] to prepare_payload as the data of the write on output o.
  require_socket_index(o, No, Socket_side::Output, name(), "get_data_out_ptr");
  return data_out[o];
}

template <int Ni, int No>
int* Module<Ni, No>::get_data_out_ptr(std::string connection) {
  int o = get_output_socket_id(connection);
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return nullptr;
  }
  return this->get_data_out_ptr(o);
}

template <int Ni, int No>
unsigned long long Module<Ni, No>::get_address_in(int i) const {
  require_socket_index(i, Ni, Socket_side::Input, name(), "get_address_in");
  // This is the address of the last request accepted on input i, copied from its payload in
  // send_end_req_method.
  return address_in[i];
}

template <int Ni, int No>
unsigned long long Module<Ni, No>::get_address_in(std::string connection) const {
  int i = get_input_socket_id(connection);
  if (i == -1) {
    std::cerr << "ERROR: Unable to retrieve input socket ID from connection name" << std::endl;
    return 0;
  }
  return this->get_address_in(i);
}

template <int Ni, int No>
void Module<Ni, No>::set_address_out(int o, unsigned long long address) {
  require_socket_index(o, No, Socket_side::Output, name(), "set_address_out");
  // initiator_process reads address_out[o] when it builds the next write on output o. It must
  // therefore be set before the nb_send_data whose transfer should carry it.
  address_out[o] = address;
}

template <int Ni, int No>
void Module<Ni, No>::set_address_out(std::string connection, unsigned long long address) {
  int o = get_output_socket_id(connection);
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return;
  }
  this->set_address_out(o, address);
}

template <int Ni, int No>
int Module<Ni, No>::get_data_in_length(int i) const {
  require_socket_index(i, Ni, Socket_side::Input, name(), "get_data_in_length");
  // Lengths are in bytes, while packet_size_in counts 4-byte words: a packet size of 8 gives 32.
  // nb_transport_fw bounds incoming data with the same product.
  return 4 * packet_size_in[i];
}

template <int Ni, int No>
int Module<Ni, No>::get_data_in_length(std::string connection) const {
  int i = get_input_socket_id(connection);
  if (i == -1) {
    std::cerr << "ERROR: Unable to retrieve input socket ID from connection name" << std::endl;
    return 0;
  }
  return this->get_data_in_length(i);
}

template <int Ni, int No>
int Module<Ni, No>::get_data_out_length(int o) const {
  require_socket_index(o, No, Socket_side::Output, name(), "get_data_out_length");
  // initiator_process gives the write on output o this same byte count, 4 * packet_size_out[o].
  return 4 * packet_size_out[o];
}

template <int Ni, int No>
int Module<Ni, No>::get_data_out_length(std::string connection) const {
  int o = get_output_socket_id(connection);
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return 0;
  }
  return this->get_data_out_length(o);
}

template <int Ni, int No>
int Module<Ni, No>::get_input_socket_id(std::string connection) const {
  // Returns the position of the name in input_connection_names, or -1 when it is absent. Every
  // name-based caller checks for that -1.
  return connection_position(input_connection_names, connection);
}

template <int Ni, int No>
int Module<Ni, No>::get_output_socket_id(std::string connection) const {
  return connection_position(output_connection_names, connection);
}

template <int Ni, int No>
std::string Module<Ni, No>::get_input_connection_name(int i) {
  // at() throws std::out_of_range on a bad index rather than going through require_socket_index.
  return input_connection_names.at(i);
}

template <int Ni, int No>
std::string Module<Ni, No>::get_output_connection_name(int o) {
  return output_connection_names.at(o);
}

// ---------------------------------------------------------------------------
// Receiving

template <int Ni, int No>
void Module<Ni, No>::b_data_received(std::string connection) {
  int i = get_input_socket_id(connection);
  if (i == -1) {
    std::cerr << "ERROR: Unable to retrieve input socket ID from connection name" << std::endl;
    return;
  }
  this->b_data_received(i);
}

template <int Ni, int No>
void Module<Ni, No>::b_data_received(int i) {
  check_socket_index(i, Ni, Socket_side::Input, name(), "b_data_received");
  // Texts are made where they are logged: a string alive across the wait
  // below would be held for good by a body still waiting there when the run
  // ends, and reported as a leak.
  auto line = [this, i](const char* state) {
    // Each line ends with the closing parenthesis plus the state passed in, e.g. ") is ready!".
    return time_text() + ": " + name() + ": Socket " + Utils::itoa(i) + " (" + input_connection_names.at(i) + state;
  };
  // On the first activation a transient input returns without waiting, whatever its buffer holds.
  if (interfaces[input_connection_names.at(i)].is_transient() && first_activation) {
    log_verbose(line(") is transient!"));
    return;
  }
  // This reads the signal written from data_available by update_socket_data_received_buffer. Data
  // accepted in the current delta is seen only after that signal updates.
  if (data_received_buffer[i].read()) {
    log_verbose(line(") is ready!"));
    return;
  }
  log_verbose(line(") is not ready yet..."));
  while (!data_received_buffer[i].read()) sc_core::wait(data_received_buffer[i].value_changed_event());
  log_verbose(line(") is now ready!"));
}

template <int Ni, int No>
void Module<Ni, No>::b_all_data_received() {
  for (std::size_t k = 0; k < input_connection_names.size(); k++) {
    // By socket index: a name passed by value would live across the wait.
    const int i = get_input_socket_id(input_connection_names[k]);
    if (i == -1) {
      std::cerr << "ERROR: Unable to retrieve input socket ID from connection name" << std::endl;
      continue;
    }
    this->b_data_received(i);
  }
}

template <int Ni, int No>
bool Module<Ni, No>::nb_data_received(std::string connection) {
  int i = get_input_socket_id(connection);
  if (i == -1) {
    std::cerr << "ERROR: Unable to retrieve input socket ID from connection name" << std::endl;
    return false;
  }
  return this->nb_data_received(i);
}

template <int Ni, int No>
bool Module<Ni, No>::nb_data_received(int i) {
  require_socket_index(i, Ni, Socket_side::Input, name(), "nb_data_received");
  // Like b_data_received, this reads the signal rather than data_available, so it lags acceptance
  // by one update.
  return data_received_buffer[i].read();
}

template <int Ni, int No>
bool Module<Ni, No>::nb_all_data_received() {
  for (std::size_t k = 0; k < input_connection_names.size(); k++)
    if (!this->nb_data_received(input_connection_names[k])) return false;
  return true;
}

template <int Ni, int No>
bool Module<Ni, No>::is_channel_transient(std::string connection) {
  return interfaces[connection].is_transient();
}

template <int Ni, int No>
bool Module<Ni, No>::is_channel_transient(int i) {
  check_socket_index(i, Ni, Socket_side::Input, name(), "is_channel_transient");
  return interfaces[input_connection_names.at(i)].is_transient();
}

template <int Ni, int No>
void Module<Ni, No>::release_input_socket(int i) {
  check_socket_index(i, Ni, Socket_side::Input, name(), "release_input_socket");
  std::string connection = input_connection_names.at(i);
  bool transient = interfaces[connection].is_transient();
  tlm::tlm_generic_payload* payload = received_payload[i];
  // Only a request whose data was taken is answered; one still waiting for a
  // channel stays held and is accepted later, so its data is not lost.
  if (payload != nullptr && data_available[i]) {
    // The payload is remembered in responded_payload. When the initiator ends the response,
    // send_response or peq_targ_callback swaps it for a module-owned trace copy.
    responded_payload[i] = payload;
    received_payload[i] = nullptr;
    // An answered request is always reported as OK. Errors are only sent for refused duplicates,
    // through send_error_response.
    payload->set_response_status(tlm::TLM_OK_RESPONSE);
    send_response(i, *payload);
  } else if (first_activation && transient) {
    log_verbose(time_text() + ": " + name() + ": Socket " + Utils::itoa(i) + " (" + connection +
                ") is transient! Do not notify module");
  }
  // Cleared even when nothing was answered. send_end_req_method accepts a held request only while
  // data_available is false, so a request still waiting is taken on its next run.
  data_available[i] = false;
  data_received_update[i].notify();
}

template <int Ni, int No>
void Module<Ni, No>::release_input_socket(std::string connection) {
  int i = get_input_socket_id(connection);
  if (i == -1) {
    // Unlike the other name overloads, an unknown name here ends the simulation with code 3
    // instead of returning.
    Simulation_controller::exitForError(
        std::string(name()) + ": Unable to retrieve socket ID from connection name (" + connection + "). Exiting", 3);
  }
  this->release_input_socket(i);
}

template <int Ni, int No>
void Module<Ni, No>::release_all_input_sockets() {
  // Goes by index 0 to Ni-1, so every input is released, including inputs that received nothing.
  for (int i = 0; i < Ni; i++) this->release_input_socket(i);
}

// ---------------------------------------------------------------------------
// Sending

template <int Ni, int No>
void Module<Ni, No>::nb_send_data(std::string connection) {
  int o = get_output_socket_id(connection);
  // The index is logged before the -1 check, so an unknown name logs "-1" and then the error.
  log_verbose("Socket ID: " + Utils::itoa(o));
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return;
  }
  this->nb_send_data(o);
}

template <int Ni, int No>
void Module<Ni, No>::nb_send_data(int o) {
  check_socket_index(o, No, Socket_side::Output, name(), "nb_send_data");
  // following_modules_list gives the destination module of output o; at() throws if o is past its
  // end.
  int destination = following_modules_list.at(o);
  // From now on, b_data_sent and nb_data_sent on o wait for the sent buffer instead of reporting
  // done at once.
  nothing_sent_yet[o] = false;
  log_verbose("Module ID: " + Utils::itoa(destination));
  // pending_outputs holds, per destination, the outputs queued for it. Only the push that makes
  // the queue non-empty asks the manager. Sending on outputs 0 and 2 to the same destination
  // therefore makes one request here.
  std::vector<int>& queued = pending_outputs[destination];
  bool first = queued.empty();
  queued.push_back(o);
  // Counts sends whose request has not yet ended with delivered data. peq_callback decrements it.
  nb_pending_sends++;
  // Written before asking: a static destination is granted inside the call,
  // and its transfer's "Tx" must not be overwritten afterwards.
  trace_packet.communication[o] = module_data_transfer_detail::ascii_word("Waiting");
  if (first) question_manager_b_transport(2, destination);
}

template <int Ni, int No>
void Module<Ni, No>::nb_send_all_data() {
  // Sends in the order of output_connection_names and returns without waiting.
  for (std::size_t k = 0; k < output_connection_names.size(); k++) this->nb_send_data(output_connection_names[k]);
}

template <int Ni, int No>
void Module<Ni, No>::b_send_data(std::string connection) {
  int o = get_output_socket_id(connection);
  log_verbose("Socket ID: " + Utils::itoa(o));
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return;
  }
  this->b_send_data(o);
}

template <int Ni, int No>
void Module<Ni, No>::b_send_data(int o) {
  this->nb_send_data(o);
  // The bounds test only protects the log text; nb_send_data has already checked o.
  std::string connection = o < (int)output_connection_names.size() ? output_connection_names[o] : "";
  log_verbose(time_text() + ": " + name() + ": Socket " + Utils::itoa(o) + " (" + connection + ") is not ready yet...");
  while (!data_sent_buffer[o].read()) sc_core::wait(data_sent_buffer[o].value_changed_event());
  log_verbose(time_text() + ": " + name() + ": Socket " + Utils::itoa(o) + " (" + connection + ") is now ready!");
}

template <int Ni, int No>
void Module<Ni, No>::b_send_all_data() {
  for (std::size_t k = 0; k < output_connection_names.size(); k++) this->b_send_data(output_connection_names[k]);
}

template <int Ni, int No>
void Module<Ni, No>::b_data_sent(int o) {
  require_socket_index(o, No, Socket_side::Output, name(), "b_data_sent");
  // An output never sent on counts as done, so b_all_data_sent does not block on unused outputs.
  if (nothing_sent_yet[o]) return;
  while (!data_sent_buffer[o].read()) sc_core::wait(data_sent_buffer[o].value_changed_event());
}

template <int Ni, int No>
void Module<Ni, No>::b_data_sent(std::string connection) {
  int o = get_output_socket_id(connection);
  log_verbose("Socket ID: " + Utils::itoa(o));
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return;
  }
  this->b_data_sent(o);
}

template <int Ni, int No>
void Module<Ni, No>::b_all_data_sent() {
  for (int o = 0; o < No; o++) this->b_data_sent(o);
}

template <int Ni, int No>
bool Module<Ni, No>::nb_data_sent(int o) {
  require_socket_index(o, No, Socket_side::Output, name(), "nb_data_sent");
  // An output never sent on reports true, matching b_data_sent.
  if (nothing_sent_yet[o]) return true;
  return data_sent_buffer[o].read();
}

template <int Ni, int No>
bool Module<Ni, No>::nb_data_sent(std::string connection) {
  int o = get_output_socket_id(connection);
  log_verbose("Socket ID: " + Utils::itoa(o));
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    // An unknown name reports true, so callers treat it as already sent.
    return true;
  }
  return this->nb_data_sent(o);
}

template <int Ni, int No>
bool Module<Ni, No>::nb_all_data_sent() {
  // Returns false at the first unfinished output; with No outputs all done it returns true.
  for (int o = 0; o < No; o++)
    if (!this->nb_data_sent(o)) return false;
  return true;
}

template <int Ni, int No>
void Module<Ni, No>::start_new_transaction_sequence(int o) {
  require_socket_index(o, No, Socket_side::Output, name(), "start_new_transaction_sequence");
  // Starts a new round on output o. Without it, a later b_send_data could see the true left by the
  // last transfer and return before the new transfer ends.
  data_sent[o] = false;
  data_sent_update[o].notify();
}

template <int Ni, int No>
void Module<Ni, No>::start_new_transaction_sequence(std::string connection) {
  int o = get_output_socket_id(connection);
  log_verbose("Socket ID: " + Utils::itoa(o));
  if (o == -1) {
    std::cerr << "ERROR: Unable to retrieve output socket ID from connection name" << std::endl;
    return;
  }
  this->start_new_transaction_sequence(o);
}

template <int Ni, int No>
void Module<Ni, No>::start_new_transaction_sequence() {
  for (int o = 0; o < No; o++) this->start_new_transaction_sequence(o);
}

template <int Ni, int No>
void Module<Ni, No>::update_socket_data_sent_buffer(int o) {
  require_socket_index(o, No, Socket_side::Output, name(), "update_socket_data_sent_buffer", "id<No");
  // Copies the flag into the signal. As a signal write, the new value is readable only after the
  // update phase.
  data_sent_buffer[o].write(data_sent[o]);
}

template <int Ni, int No>
void Module<Ni, No>::update_socket_data_received_buffer(int i) {
  require_socket_index(i, Ni, Socket_side::Input, name(), "update_socket_data_received_buffer", "id<Ni");
  data_received_buffer[i].write(data_available[i]);
}

// ---------------------------------------------------------------------------
// Initiator side

template <int Ni, int No>
void Module<Ni, No>::dynamic_transfer_process_method(int o) {
  // The method re-arms itself with next_trigger, and each return path chooses what wakes it next.
  log_verbose(time_text() + ": Module " + name() + ": Channel " + Utils::itoa(o) + " ready! Launching initiator");
  // A transfer still open on o waits for end_of_response_channel[o]. peq_callback notifies that
  // event when BEGIN_RESP is handled.
  if (transfer_in_progress[o]) {
    log_verbose(time_text() + ": " + name() + ": request already in progress in channel " + Utils::itoa(o) +
                ", waiting for end_of_response_channel_event");
    sc_core::next_trigger(end_of_response_channel[o]);
    return;
  }
  std::string connection = get_output_connection_name(o);
  // Static tasks take the channel without waiting for a free one. Other tasks wait on
  // shared_channel_ready, which fires whenever any channel is given back.
  if (!is_physical_channel_available(connection) && !static_task) {
    log_verbose(time_text() + ": " + name() + ": no channel available at this point, waiting for shared_channel_ready");
    sc_core::next_trigger(shared_channel_ready);
    return;
  }
  acquire_physical_channel(connection);
  initiator_process(o);
  // next_trigger() with no argument returns the method to its static sensitivity.
  sc_core::next_trigger();
}

template <int Ni, int No>
void Module<Ni, No>::initiator_process(int o) {
  // Marks o busy until BEGIN_RESP in peq_callback or an immediate TLM_COMPLETED clears it.
  transfer_in_progress[o] = true;
  // acquire() holds the payload for this module. By the memory manager convention, the pool takes
  // it back once the last holder releases it.
  tlm::tlm_generic_payload* payload = payload_pool.allocate();
  payload->acquire();
  prepare_payload(*payload, tlm::TLM_WRITE_COMMAND, address_out[o], reinterpret_cast<unsigned char*>(data_out[o]),
                  4 * packet_size_out[o]);
  sent_payload[o] = payload;
  // Maps the payload back to its output, because nb_transport_bw and peq_callback receive only the
  // payload.
  initiator_socket_of_payload[payload] = o;

  tlm::tlm_phase phase = tlm::BEGIN_REQ;
  // begin_req_time[o] is the delay sent with BEGIN_REQ. The target may change both the phase and
  // the delay on return.
  sc_core::sc_time delay = begin_req_time[o];
  tlm::tlm_sync_enum status = Module_I_Socket[o]->nb_transport_fw(*payload, phase, delay);

  // Traced first: after an immediate completion the payload is back in the pool.
  update_initiator_packet(o, payload);
  set_initiator_phase(o, phase);
  trace_packet.communication[o] = module_data_transfer_detail::ascii_word("Tx");

  // TLM_UPDATED queues the target's new phase after the returned delay. TLM_ACCEPTED needs nothing
  // here, since the target answers later through nb_transport_bw. TLM_COMPLETED ends the transfer
  // at once: the channel is freed and waiters are woken.
  switch (status) {
    case tlm::TLM_UPDATED:
      initiator_socket_of_payload[payload] = o;
      initiator_peq.notify(*payload, phase, delay);
      break;
    case tlm::TLM_COMPLETED:
      sent_payload[o] = nullptr;
      release_physical_channel(get_output_connection_name(o));
      shared_channel_ready.notify();
      transfer_in_progress[o] = false;
      Utils::check_transaction(*payload);
      break;
    default:
      break;
  }
}

template <int Ni, int No>
tlm::tlm_sync_enum Module<Ni, No>::nb_transport_bw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                                   sc_core::sc_time& delay) {
  // Records the output and queues the phase after the delay. Returning TLM_ACCEPTED means every
  // backward call is handled later in peq_callback, never inline.
  initiator_socket_of_payload[&payload] = id;
  initiator_peq.notify(payload, phase, delay);
  set_initiator_phase(id, phase);
  return tlm::TLM_ACCEPTED;
}

template <int Ni, int No>
void Module<Ni, No>::peq_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase) {
  int o = initiator_socket_of_payload[&payload];
  // Ends the request phase of output o; a request that was refused delivered
  // no data, so only its channel is given back.
  auto end_request = [&](bool delivered) {
    if (delivered) {
      update_initiator_packet(o, &payload, tlm::END_REQ);
      nb_pending_sends--;
      // The completion message is logged once, when the last pending send of a signalled
      // activation ends; the flag is then cleared.
      if (end_of_activation_signalled && nb_pending_sends == 0) {
        log_verbose(time_text() + ": " + name() + ": every packet transfered");
        end_of_activation_signalled = false;
      }
      data_sent[o] = true;
      data_sent_update[o].notify();
    }
    // Channel and trace state return to idle even for refused requests, so a refusal does not hold
    // a channel.
    sent_payload[o] = nullptr;
    release_physical_channel(get_output_connection_name(o));
    shared_channel_ready.notify();
    trace_packet.communication[o] = module_data_transfer_detail::IDLE_WORD;
    set_initiator_phase_idle(o);
  };

  if (phase == tlm::END_REQ) {
    // Only the payload still current on o ends its request. Once sent_payload[o] is cleared, a
    // late phase for that payload is ignored and the channel is not given back twice.
    if (sent_payload[o] == &payload) end_request(true);
  } else if (phase == tlm::BEGIN_RESP) {
    // BEGIN_RESP may come without END_REQ; the request ends with it.
    if (sent_payload[o] == &payload) end_request(payload.is_response_ok());
    update_initiator_packet(o, &payload, tlm::BEGIN_RESP);
    Utils::check_transaction(payload);
    tlm::tlm_phase end_phase = tlm::END_RESP;
    sc_core::sc_time delay = end_resp_time[o];
    // END_RESP is always sent after end_resp_time[o], and the status this call returns is not
    // used.
    Module_I_Socket[o]->nb_transport_fw(payload, end_phase, delay);
    transfer_in_progress[o] = false;
    end_of_response_channel[o].notify();
    set_initiator_phase(o, end_phase);
    // The initiator phase trace returns to idle after the END_RESP delay through
    // initiator_phase_idle[o].
    initiator_phase_idle[o].notify(delay);
  } else if (phase == tlm::BEGIN_REQ || phase == tlm::END_RESP) {
    // An initiator only receives END_REQ and BEGIN_RESP, so either of these phases stops the
    // simulation.
    SC_REPORT_FATAL("TLM-2", "Illegal transaction phase received by initiator");
  }
}

// ---------------------------------------------------------------------------
// Target side

template <int Ni, int No>
tlm::tlm_sync_enum Module<Ni, No>::nb_transport_fw(int id, tlm::tlm_generic_payload& payload, tlm::tlm_phase& phase,
                                                   sc_core::sc_time& delay) {
  // Requests are checked before queuing. Byte enables are refused, and so is data longer than the
  // streaming width or the input buffer. Both answer at once with TLM_COMPLETED and never reach
  // target_peq.
  require_socket_index(id, Ni, Socket_side::Input, name(), "nb_transport_fw");
  if (payload.get_byte_enable_ptr() != nullptr) {
    payload.set_response_status(tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE);
    return tlm::TLM_COMPLETED;
  }
  // A negative packet size gives zero capacity. With packet_size_in[id] of 8 the capacity is 32
  // bytes. A 40-byte write, or a 32-byte write with streaming width 16, is then a burst error.
  unsigned int capacity = 4u * static_cast<unsigned int>(packet_size_in[id] > 0 ? packet_size_in[id] : 0);
  if (payload.get_data_length() > std::min(payload.get_streaming_width(), capacity)) {
    payload.set_response_status(tlm::TLM_BURST_ERROR_RESPONSE);
    return tlm::TLM_COMPLETED;
  }
  target_socket_of_payload[&payload] = id;
  target_peq.notify(payload, phase, delay);
  set_target_phase(id, phase);
  return tlm::TLM_ACCEPTED;
}

template <int Ni, int No>
void Module<Ni, No>::peq_targ_callback(tlm::tlm_generic_payload& payload, const tlm::tlm_phase& phase) {
  int i = target_socket_of_payload[&payload];
  if (phase == tlm::BEGIN_REQ) {
    // The hold taken here is dropped at END_RESP below, or in send_end_req_method or send_response
    // when the initiator completes early.
    payload.acquire();
    // Each input holds one request at a time. A second BEGIN_REQ gets a command error and is not
    // stored, and the held request is untouched.
    if (received_payload[i] != nullptr) {
      send_error_response(i, payload);
      return;
    }
    // The request is only held here. send_end_req_method copies its data and sends END_REQ once a
    // physical channel is free.
    received_payload[i] = &payload;
    send_end_req_event[i].notify();
    update_target_packet(i, tlm::BEGIN_REQ);
    set_target_phase_idle(i);
  } else if (phase == tlm::END_REQ || phase == tlm::BEGIN_RESP) {
    SC_REPORT_FATAL("TLM-2", "Illegal transaction phase received by target");
  } else if (phase == tlm::END_RESP) {
    update_target_packet(i, tlm::END_RESP);
    set_target_phase_idle(i);
    // After END_RESP the payload may return to its sender's pool, so responded_payload is pointed
    // at the module-owned copy.
    if (responded_payload[i] == &payload) {
      module_data_transfer_detail::copy_for_trace(payload, responded_copy[i], responded_copy_word[i]);
      responded_payload[i] = &responded_copy[i];
    }
    payload.release();
  }
}

template <int Ni, int No>
void Module<Ni, No>::send_end_req_method(int i) {
  tlm::tlm_generic_payload* payload = received_payload[i];
  // Nothing held (answered or given up meanwhile): nothing to accept.
  if (payload == nullptr || data_available[i]) {
    sc_core::next_trigger();
    return;
  }
  std::string connection = get_input_connection_name(i);
  // Non-static tasks wait on shared_channel_ready, which fires whenever an input or output channel
  // is given back.
  if (!is_physical_channel_available(connection) && !static_task) {
    log_verbose(time_text() + ": " + name() +
                ": (T) request already in progress in shared channel, waiting for shared_channel_in_ready_event");
    sc_core::next_trigger(shared_channel_ready);
    return;
  }
  acquire_physical_channel(connection);

  // memcpy copies get_data_length bytes, which nb_transport_fw has already bounded by this input's
  // capacity.
  address_in[i] = payload->get_address();
  if (payload->get_data_ptr() != nullptr && data_in[i] != nullptr)
    std::memcpy(data_in[i], payload->get_data_ptr(), payload->get_data_length());
  data_available[i] = true;
  // The received flag is announced only after end_req_time[i], matching the END_REQ delay given to
  // the initiator.
  data_received_update[i].notify(end_req_time[i]);

  tlm::tlm_phase phase = tlm::END_REQ;
  sc_core::sc_time delay = end_req_time[i];
  tlm::tlm_sync_enum status = Module_T_Socket[i]->nb_transport_bw(*payload, phase, delay);
  // The channel goes back after the END_REQ delay in every case.
  release_input_channel[i].notify(delay);
  if (status == tlm::TLM_COMPLETED) {
    // The initiator has finished with the request: it must not be answered.
    received_payload[i] = nullptr;
    payload->release();
  } else {
    set_target_phase(i, phase);
    // The target phase trace returns to idle after the returned delay.
    target_phase_idle[i].notify(delay);
  }
  sc_core::next_trigger();
}

template <int Ni, int No>
void Module<Ni, No>::send_response(int i, tlm::tlm_generic_payload& payload) {
  // BEGIN_RESP is sent with begin_resp_time[i] as its delay.
  tlm::tlm_phase phase = tlm::BEGIN_RESP;
  sc_core::sc_time delay = begin_resp_time[i];
  tlm::tlm_sync_enum status = Module_T_Socket[i]->nb_transport_bw(payload, phase, delay);
  // TLM_UPDATED queues the initiator's next phase for peq_targ_callback. TLM_COMPLETED ends the
  // response at once, with the same trace copy and release as END_RESP. TLM_ACCEPTED waits for
  // END_RESP through nb_transport_fw.
  if (status == tlm::TLM_UPDATED) {
    target_socket_of_payload[&payload] = i;
    target_peq.notify(payload, phase, delay);
  } else if (status == tlm::TLM_COMPLETED) {
    if (responded_payload[i] == &payload) {
      module_data_transfer_detail::copy_for_trace(payload, responded_copy[i], responded_copy_word[i]);
      responded_payload[i] = &responded_copy[i];
    }
    payload.release();
  }
  // Traced after the call, so the trace shows the phase the initiator returned.
  set_target_phase(i, phase);
}

template <int Ni, int No>
void Module<Ni, No>::send_error_response(int i, tlm::tlm_generic_payload& payload) {
  // received_payload and responded_payload are left alone, so a request already held on input i is
  // unaffected.
  payload.set_response_status(tlm::TLM_COMMAND_ERROR_RESPONSE);
  send_response(i, payload);
}

template <int Ni, int No>
void Module<Ni, No>::release_physical_channels_method(int i) {
  // Gives back the channel taken in send_end_req_method for input i, then wakes every method
  // waiting on shared_channel_ready.
  release_physical_channel(get_input_connection_name(i));
  shared_channel_ready.notify();
}

// ---------------------------------------------------------------------------
// Traced phase words

template <int Ni, int No>
void Module<Ni, No>::set_initiator_phase(int o, tlm::tlm_phase& phase) {
  require_socket_index(o, No, Socket_side::Output, name(), "set_initiator_phase");
  trace_packet.initiator_packets[o].phase = tlm_phase_to_ascii(phase);
}

template <int Ni, int No>
void Module<Ni, No>::set_target_phase(int i, tlm::tlm_phase& phase) {
  require_socket_index(i, Ni, Socket_side::Input, name(), "set_target_phase");
  trace_packet.target_packets[i].phase = tlm_phase_to_ascii(phase);
}

template <int Ni, int No>
void Module<Ni, No>::set_initiator_phase_idle(int o) {
  require_socket_index(o, No, Socket_side::Output, name(), "set_initiator_phase_idle");
  trace_packet.initiator_packets[o].phase = module_data_transfer_detail::IDLE_WORD;
}

template <int Ni, int No>
void Module<Ni, No>::set_target_phase_idle(int i) {
  require_socket_index(i, Ni, Socket_side::Input, name(), "set_target_phase_idle");
  trace_packet.target_packets[i].phase = module_data_transfer_detail::IDLE_WORD;
}

// ---------------------------------------------------------------------------
// Physical channels

template <int Ni, int No>
bool Module<Ni, No>::are_priority_channels_respected(std::string type) {
  // Without a current implementation the module provides no channel.
  int provided = 0;
  // Channels of a type are "respected" when the implementation provides enough of them. If every
  // interface is a priority channel of this type, provided >= count suffices; otherwise at least
  // one must remain beyond them. For example, with 3 interfaces and 2 priority, 2 provided fails
  // and 3 pass.
  if (current_implementation_id != -1) {
    // The map is copied on each call, and an absent type leaves provided at 0.
    std::map<std::string, int> channels = implementation_vector.at(current_implementation_id).get_physical_channel_map();
    auto found = channels.find(type);
    if (found != channels.end()) provided = found->second;
  }
  log_verbose("Number of " + type + " interfaces provided by the implementation: " + Utils::itoa(provided));
  int priority_count = 0;
  for (const auto& entry : interfaces)
    if (entry.second.get_type() == type && entry.second.is_priority_channel()) priority_count++;
  log_verbose("Number of " + type + " priority channels: " + Utils::itoa(priority_count));
  if (priority_count == static_cast<int>(interfaces.size())) return provided >= priority_count;
  return provided > priority_count;
}

template <int Ni, int No>
bool Module<Ni, No>::is_physical_channel_available(std::string connection) {
  log_verbose("Checking interface availability for connection: " + connection);
  display_physical_channels_map();
  // Taken by value, so changes to this copy do not reach interfaces.
  ModuleInterface interface = interfaces[connection];
  std::string type = interface.get_type();
  if (are_priority_channels_respected(type)) {
    log_verbose("Priority channels respected");
    // When respected, a priority channel is always available because it does not draw on
    // free_physical_channels.
    if (interface.is_priority_channel()) {
      log_verbose("Priority channel!");
      return true;
    }
  } else {
    log_verbose("Not enough physical channels to respect priority => not considering priority channels!");
  }
  // Other connections need the shared count for their type to be non-zero.
  return free_physical_channels[type] != 0;
}

template <int Ni, int No>
void Module<Ni, No>::acquire_physical_channel(std::string connection) {
  ModuleInterface interface = interfaces[connection];
  std::string type = interface.get_type();
  // This mirrors is_physical_channel_available: respected priority channels leave the counter
  // alone, and all others take one. acquire and release must get the same respected result, which
  // depends on current_implementation_id. Otherwise the count would drift.
  if (!(are_priority_channels_respected(type) && interface.is_priority_channel())) free_physical_channels[type]--;
  display_physical_channels_map();
}

template <int Ni, int No>
void Module<Ni, No>::release_physical_channel(std::string connection) {
  ModuleInterface interface = interfaces[connection];
  std::string type = interface.get_type();
  // Gives back exactly what acquire_physical_channel took under the same test.
  if (!(are_priority_channels_respected(type) && interface.is_priority_channel())) free_physical_channels[type]++;
  display_physical_channels_map();
}

template <int Ni, int No>
void Module<Ni, No>::remove_priority_channels_from_physical_channel_map() {
  log_verbose("Removing priority channels from map");
  // Subtracts the priority channels of each respected type from its free count, reserving them.
  // For example, 4 free with 1 priority leaves 3 shared. A second call would subtract them again.
  for (auto& entry : free_physical_channels) {
    if (!are_priority_channels_respected(entry.first)) continue;
    int priority_count = 0;
    for (const auto& candidate : interfaces)
      if (candidate.second.get_type() == entry.first && candidate.second.is_priority_channel()) priority_count++;
    entry.second -= priority_count;
  }
}

#endif
