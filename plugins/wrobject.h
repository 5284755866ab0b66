#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <type_traits>
#include <utility>

// One argument of a host call: the value and the type-name string it travels under. The string
// is passed to Qt exactly as written; Qt builds the signature to look up from these strings (after
// normalising it, so "const QRectF &" finds a method declared with a QRectF) and hands the value to
// the method found as that method's parameter type. The string and the value's C++ type must
// therefore name the same type.
template <typename T>
struct WrArg
{
    const char* typeName;
    const T& value;
};

template <typename T>
WrArg<T> wrArg(const char* aTypeName, const T& aValue)
{
    return WrArg<T>{aTypeName, aValue};
}

// Base of every wrapper: a copyable value around a non-owning pointer to one host object.
// The plug-in is built without the host's headers, so it reaches the host's methods by name
// through Qt's meta-object system; askHost and callHost are the one place where that happens, and
// hostProperty and setHostProperty the one place where a wrapper touches a host property.
template <typename T>
class WrObject
{
public:
    explicit WrObject(T* aObject = nullptr) : object(aObject)
    {
        static_assert(std::is_base_of_v<QObject, T>, "a wrapper's host object is a QObject");
    }
    WrObject(const WrObject&) = default;
    WrObject& operator=(const WrObject&) = default;
    virtual ~WrObject() = default;

    // The wrapped host object; never deleted or reparented by a wrapper. May be null. The host
    // destroys its objects when it likes (the plug-in object outlives the main window at every
    // shutdown), so the pointer is guarded: an object that is gone reads as null, and every
    // operation then answers as a wrapper of null does.
    QPointer<T> object;

protected:
    // Calls the host method and returns its answer. The result starts as aDefault, which is what
    // the caller gets whenever the call cannot be made: a null object, no method of that name and
    // signature, another result type, or a call with a result from another thread. Qt's own
    // success flag tells nothing the default does not, so it is not looked at.
    template <typename R, typename... A>
    R askHost(const char* aMethod, const char* aResultType, R aDefault, const WrArg<A>&... aArgs) const
    {
        R result = std::move(aDefault);
        QMetaObject::invokeMethod(object, aMethod, Qt::AutoConnection,
                                  QReturnArgument<R>(aResultType, result),
                                  QArgument<A>(aArgs.typeName, aArgs.value)...);
        return result;
    }

    // Calls a host method that answers nothing. From another thread the call is queued to the
    // object's thread and runs there later.
    template <typename... A>
    void callHost(const char* aMethod, const WrArg<A>&... aArgs) const
    {
        QMetaObject::invokeMethod(object, aMethod, Qt::AutoConnection,
                                  QArgument<A>(aArgs.typeName, aArgs.value)...);
    }

    // Reads a Qt property of the host object: a value of exactly type V is taken as it is, any
    // other goes through Qt's meta-type conversion, so a pointer to a QObject subclass converts
    // and a missing or unconvertible property gives V(). A wrapper of null reads nothing.
    template <typename V>
    V hostProperty(const char* aName) const
    {
        if (!object)
            return V();
        return qvariant_cast<V>(object->property(aName));
    }

    // Writes a Qt property as a value of V's own type. A name the host object does not declare
    // becomes a dynamic property, by Qt's rule. A wrapper of null writes nothing.
    template <typename V>
    void setHostProperty(const char* aName, const V& aValue) const
    {
        if (object)
            object->setProperty(aName, QVariant::fromValue(aValue));
    }
};
