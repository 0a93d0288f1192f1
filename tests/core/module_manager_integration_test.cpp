// A task module driven by the real reconfiguration manager: requested by a
// source, placed on a core, configured, run and ended.
#include <gtest/gtest.h>

#include <memory>

#include <tlm_utils/simple_initiator_socket.h>
#include <tlm_utils/simple_target_socket.h>

#include "fake_manager.h"
#include "module.h"
#include "reconfiguration_manager.h"

using sc_core::sc_time;
using sc_core::SC_US;

namespace {

// Builds a time in microseconds, so the expected stamps print as "N us".
sc_time us(double v) { return sc_time(v, SC_US); }

// The source side of the manager link: asks for the first task and records
// the module-ready words it gets back.
class Source : public sc_core::sc_module {
 public:
  tlm_utils::simple_initiator_socket<Source> manager_initiator_socket;
  tlm_utils::simple_target_socket<Source> manager_target_socket;
  // Each entry holds the first int of a payload the manager wrote to the source and the simulation
  // time at which it arrived.
  std::vector<std::pair<int, sc_time>> ready_words;

  explicit Source(sc_core::sc_module_name name)
      : sc_core::sc_module(name),
        manager_initiator_socket("manager_initiator_socket"),
        manager_target_socket("manager_target_socket") {
    // Writes from the manager reach the source only through this callback, so ready_words stays
    // empty unless it is registered.
    manager_target_socket.register_b_transport(this, &Source::from_manager);
  }

  // Sends the task number as a 4-byte write at address 0. The payload points at the local int, so
  // it is valid only while the blocking b_transport call runs.
  void request(int task) {
    int data = task;
    tlm::tlm_generic_payload payload;
    payload.set_command(tlm::TLM_WRITE_COMMAND);
    payload.set_address(0);
    payload.set_data_ptr(reinterpret_cast<unsigned char*>(&data));
    payload.set_data_length(4);
    payload.set_streaming_width(4);
    // The response status is set before the call and never read afterwards, so the manager's
    // answer to the request is not checked here.
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    sc_time delay = sc_core::SC_ZERO_TIME;
    manager_initiator_socket->b_transport(payload, delay);
  }

 private:
  void from_manager(tlm::tlm_generic_payload& payload, sc_time&) {
    // Only the first int of the payload is kept, whatever its data length, and it is stamped with
    // the current simulation time.
    ready_words.emplace_back(*reinterpret_cast<int*>(payload.get_data_ptr()), sc_core::sc_time_stamp());
    payload.set_response_status(tlm::TLM_OK_RESPONSE);
  }
};

// Places every waiting task on the first zone with that zone's first implementation.
void first_zone_policy(Scheduler_interface& scheduler) {
  // The walk over the waiting queue moves a cursor, so the cursor is reset before the loop and
  // each pass takes the task under it.
  scheduler.Scheduler_reset_current_position_in_waiting_queue();
  while (!scheduler.Scheduler_last_task_waiting()) {
    SchedulerRequest request = scheduler.Scheduler_next_task_waiting();
    int task = scheduler.Scheduler_get_module_ID(request);
    // The entry is erased before it is configured, and the loop ends once last_task_waiting
    // reports true.
    scheduler.Scheduler_erase_current_task_waiting();
    // at(0) throws std::out_of_range when the manager has no zones. Implementation index 0 is used
    // and the request's owner is passed on unchanged.
    scheduler.Scheduler_configure_task(scheduler.Scheduler_get_all_rz_vector().at(0), task, 0,
                                       request.get_request_owner());
  }
}

// The body is a plain function with no context argument, so it records its stamps in this global
// for the test to compare.
std::vector<std::string> g_steps;

// Each loop pass handles one activation. The function returns only when the kill flag is set after
// an update.
void recording_body(User_algorithm_interface<1, 1>& m) {
  while (true) {
    m.b_execution_requested();
    std::ostringstream start;
    start << "start@" << sc_core::sc_time_stamp();
    g_steps.push_back(start.str());
    // The state calls run idle, then the period wait, then waiting and running, before the
    // computation starts.
    m.set_algorithm_idle();
    m.wait_until_next_period();
    m.set_algorithm_waiting();
    m.set_algorithm_running();
    // The expected end stamp is 10 us after the start, so in this test only the computation
    // advances time.
    m.compute(us(10));
    m.end_of_algorithm();
    std::ostringstream end;
    end << "end@" << sc_core::sc_time_stamp();
    g_steps.push_back(end.str());
    m.wait_for_update_user_algorithm();
    // A false kill flag keeps the same body for the next activation.
    if (m.kill_user_algorithm()) return;
  }
}

TEST(ModuleWithManager, OneActivationOnACore) {
  TestLog log;
  // The simulation controller's output goes into the test log instead of a shared stream.
  Simulation_controller::setOutputStreamPtr(&log.stream);
  std::map<std::string, RZ_config*> operating_points;
  RZ_config::initRZConfigTable(operating_points);
  FPGA device("undef");
  // A software reconfiguration of 1 us.
  std::vector<RZ*> zones = {new RZ("Core_0", {TaskImplementation("app__T.SW", 1000, 0, 0)}, Software)};

  // The manager starts with the single software zone and an empty task list, and it places waiting
  // tasks through first_zone_policy.
  Reconfiguration_manager manager("Reconfiguration_manager", zones, std::vector<Task>(), &first_zone_policy, &device,
                                  log.stream, nullptr, operating_points);
  // The module name "app__T" plus ".SW" gives the full name that the zone lists, which is what
  // lets the zone host this module.
  ModuleProbe<1, 1> module("app__T", reconf_thread_standard<1, 1>, log.stream, nullptr, "QLM/app");
  module.implementation_vector.push_back(ModuleImplementation(
      "SW", Software, reinterpret_cast<void (*)(void*)>(&recording_body), us(10), us(10), 667, 0, 0));
  module.preceding_list = {-1};
  module.add_preceding_module_connection_name("in");
  module.add_following_module_connection_name("out");
  module.add_interface(ModuleInterface("in", "DEFAULT_IF", false, false));
  module.add_interface(ModuleInterface("out", "DEFAULT_IF", false, false));
  std::vector<int> destinations = {-1};
  module.set_following_modules_list(destinations);
  module.task_deadline = us(100);
  DataPeer peer("peer");
  peer.bind(module);
  Source source("source");
  // There are two link pairs, each bound in both directions: manager to module, and source to
  // manager.
  manager.Manager2Module_initiator_socket.bind(module.Module_MT_socket);
  module.Module_MI_socket.bind(manager.Manager2Module_target_socket);
  source.manager_initiator_socket.bind(manager.Manager2Testbench_target_socket);
  manager.Manager2Testbench_initiator_socket.bind(source.manager_target_socket);
  // The returned ID is the one the source later requests, and the test expects it to be 0.
  int first = manager.addApplication("app", "app__", {&module}, 0.0, -1);
  // All bindings must be in place before this check, because a wrong binding ends the process.
  module.verify_bindings();
  manager.applicationDefined();
  manager.setMonitoringEvent(1);

  // The request runs inside a spawned process, because a blocking transport may need to wait, and
  // that is only allowed during simulation.
  sc_core::sc_spawn([&] { source.request(first); });
  // 200 us leaves ample time after the expected end at 11 us.
  sc_core::sc_start(us(200));

  EXPECT_EQ(first, 0);
  EXPECT_EQ(module.get_current_implementation_fullname(), "app__T.SW");
  // Configured for 1 us, then 10 us of computation at the core's nominal point.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"start@1 us", "end@11 us"}));
  EXPECT_EQ(module.get_nb_processed_transactions(), 1);
  EXPECT_EQ(manager.Scheduler_get_task_state(0), MAPPED);
  ASSERT_FALSE(source.ready_words.empty());
  // The expected word is the value 1 with zeros from bit 16 upward, and only the first word
  // received is compared.
  EXPECT_EQ(source.ready_words.front().first, (0 << 16) + 1);
}

}  // namespace
