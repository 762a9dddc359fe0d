#pragma once
// The solver client in one include: command texts and replies, endpoints, the client
// and its free functions.
#include "core/infra/femm/client.hpp"
#include "core/infra/femm/command.hpp"
#include "core/infra/femm/endpoint.hpp"
#include "core/infra/femm/paths.hpp"
