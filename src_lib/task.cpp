/*
 * Stores a task's ID and resources and returns both by value.
 */
#include "task.h"

Task::Task(const std::string& id, const Resources& res) : task_ID(id), resources(res) {}

std::string Task::get_task_ID() const { return task_ID; }

Resources Task::get_resources() const { return resources; }
