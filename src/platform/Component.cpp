#include "platform/Component.h"

#include <algorithm>

namespace orvex {

namespace {

bool Contains(const std::vector<TComponent*>& list, const TComponent* component) {
  return std::find(list.begin(), list.end(), component) != list.end();
}

void Erase(std::vector<TComponent*>& list, const TComponent* component) {
  list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  MarkDestroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::MarkDestroying() {
  state_.Include(TComponentStateItem::csDestroying);
  for (TComponent* component : components_) component->MarkDestroying();
}

void TComponent::RemoveFreeNotifications() {
  // Each listener is unregistered before it hears of us, so a listener whose override does
  // not call the inherited Notification, or one that destroys another listener, still
  // leaves this list shrinking towards empty.
  while (!free_notifies_.empty()) {
    TComponent* listener = free_notifies_.back();
    free_notifies_.pop_back();
    Erase(listener->free_notifies_, this);
    listener->Notification(this, TOperation::opRemove);
  }
}

void TComponent::DestroyComponents() {
  // Each child's destructor takes it out of components_, so the list shrinks with every
  // deletion, also when a notification on the way deletes further children.
  while (!components_.empty()) delete components_.back();
}

bool TComponent::IsOwnedBy(const TComponent* ancestor) const {
  for (const TComponent* owner = owner_; owner != nullptr; owner = owner->owner_) {
    if (owner == ancestor) return true;
  }
  return false;
}

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    state_.Include(TComponentStateItem::csDesigning);
  } else {
    state_.Exclude(TComponentStateItem::csDesigning);
  }
  for (TComponent* component : components_) component->SetDesigning(designing);
}

void TComponent::BeginLoading() {
  state_.Include(TComponentStateItem::csLoading);
  state_.Include(TComponentStateItem::csReading);
  for (TComponent* component : components_) {
    component->state_.Include(TComponentStateItem::csLoading);
    component->state_.Include(TComponentStateItem::csReading);
  }
}

void TComponent::Loaded() {
  state_.Exclude(TComponentStateItem::csLoading);
  state_.Exclude(TComponentStateItem::csReading);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (owner_ != nullptr && AComponent->owner_ == owner_) return;
  if (state_.Contains(TComponentStateItem::csDestroying) ||
      AComponent->state_.Contains(TComponentStateItem::csDestroying)) {
    return;
  }
  if (Contains(free_notifies_, AComponent)) return;
  free_notifies_.push_back(AComponent);
  AComponent->free_notifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  Erase(free_notifies_, AComponent);
  Erase(AComponent->free_notifies_, this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this || AComponent->owner_ == this) return;
  if (IsOwnedBy(AComponent)) return;
  if (AComponent->owner_ != nullptr) AComponent->owner_->RemoveComponent(AComponent);
  components_.push_back(AComponent);
  AComponent->owner_ = this;
  if (state_.Contains(TComponentStateItem::csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->owner_ != this) return;
  Notification(AComponent, TOperation::opRemove);
  // A receiver may have destroyed AComponent meanwhile; its destructor has then taken it
  // out of the list already and it must not be touched any more.
  if (!Contains(components_, AComponent)) return;
  Erase(components_, AComponent);
  AComponent->owner_ = nullptr;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) RemoveFreeNotification(AComponent);
  // A receiver may create or destroy components of this list; the snapshot keeps the pass
  // going, and the membership check skips any component that has left the list (and may
  // no longer exist) before its turn came.
  const std::vector<TComponent*> receivers = components_;
  for (TComponent* receiver : receivers) {
    if (Contains(components_, receiver)) receiver->Notification(AComponent, Operation);
  }
}

}  // namespace orvex
