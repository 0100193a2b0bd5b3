#pragma once

// The DOM members page script sees on nodes and on the document: their
// properties, attributes, tree changes, queries, node creation, geometry and
// event listeners. They live on two prototype objects in the heap's stash;
// ScriptContext gives every node's script object one of them. Include only
// from platform/browser .cc files: it brings in the engine's header.

#include <duktape.h>

namespace ovp {
namespace dom_bindings {

// The stash object of listener lists, keyed by target object, then by event
// type; ScriptContext::DispatchEvent reads them.
inline constexpr const char* kStashListeners = "listeners";

// Makes the "node" and "document" prototypes and the collections' "item"
// function; once per heap, before the first node is pushed.
void InstallPrototypes(duk_context* ctx);
// Pushes the prototype of a document's (|document|) or another node's
// script object.
void PushPrototype(duk_context* ctx, bool document);
// Puts addEventListener, attachEvent, removeEventListener and detachEvent on
// the object at |object|; the window has them too.
void DefineEventMethods(duk_context* ctx, duk_idx_t object);

}  // namespace dom_bindings
}  // namespace ovp
