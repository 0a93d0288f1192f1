/*
 * Declares twelve scheduling policies, each as three functions taking the scheduler interface by
 * reference: a handler, a mapping function that returns a MappingResult, and a scheduling
 * function. The functions of one policy share its suffix. The include guard keeps the declarations
 * from being read twice when the header is included more than once.
 */
#ifndef USER_SCHEDULING_POLICIES_H
#define USER_SCHEDULING_POLICIES_H

// The energy-greedy, reconfiguration-aware and deadline-aware policies. Each
// handler runs the common waiting-queue walk with its own mapping.

#include "user_scheduling.h"

// The handler and scheduling functions return nothing, so whatever they change reaches the
// scheduler only through the non-const reference s.
void waiting_queue_handler_EA1_all(Scheduler_interface& s);
// The mapping function hands its choice back as a MappingResult value instead of only acting on s.
MappingResult waiting_queue_handler_mapping_EA1_all(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA1_all(Scheduler_interface& s);

void waiting_queue_handler_EA1_free(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA1_free(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA1_free(Scheduler_interface& s);

// The four EA2 variants are declared identically apart from their suffixes.
void waiting_queue_handler_EA2_c(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA2_c(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA2_c(Scheduler_interface& s);

void waiting_queue_handler_EA2_cn(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA2_cn(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA2_cn(Scheduler_interface& s);

void waiting_queue_handler_EA2_cr(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA2_cr(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA2_cr(Scheduler_interface& s);

void waiting_queue_handler_EA2_crn(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA2_crn(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA2_crn(Scheduler_interface& s);

// EA3 and its variants sit in separate groups with TA1 between them; declaration order has no
// effect on callers or linkage.
void waiting_queue_handler_EA3(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA3(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA3(Scheduler_interface& s);

void waiting_queue_handler_TA1(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_TA1(Scheduler_interface& s);
void waiting_queue_handler_scheduling_TA1(Scheduler_interface& s);

void waiting_queue_handler_EA3c(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA3c(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA3c(Scheduler_interface& s);

void waiting_queue_handler_EA3dead(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA3dead(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA3dead(Scheduler_interface& s);

// EA3dead3 is declared before EA3dead2, which makes no difference to callers.
void waiting_queue_handler_EA3dead3(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA3dead3(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA3dead3(Scheduler_interface& s);

// Built like its siblings so that it can be installed too.
void waiting_queue_handler_EA3dead2(Scheduler_interface& s);
MappingResult waiting_queue_handler_mapping_EA3dead2(Scheduler_interface& s);
void waiting_queue_handler_scheduling_EA3dead2(Scheduler_interface& s);

#endif
