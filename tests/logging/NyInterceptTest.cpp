/*
 * Exercises the plain connection interceptor without any real connection. Each test builds its own
 * object, calls the hooks directly and checks which handle is bound, how the connect handler is
 * called, and that traffic passing through is neither counted nor changed. One test covers
 * ownership by a parent component.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "NyIntercept.h"
#include "NySocketHandle.h"
#include "NyStack.h"

TEST(NyInterceptTest, AnInterceptorAloneMakesNoStack)
{
    TNyConnectionIntercept intercept(nullptr);
    // Reads process-wide state, so a stack left behind by an earlier test in the same process
    // would fail it.
    EXPECT_FALSE(GlobalStack);
    EXPECT_EQ(intercept.Binding(), nullptr);
    EXPECT_FALSE(intercept.ReplacesReceive);
    EXPECT_FALSE(intercept.ReplacesSend);
}

TEST(NyInterceptTest, ConnectRemembersTheHandleAndFiresOnConnect)
{
    TNyConnectionIntercept intercept(nullptr);
    std::vector<TComponent*> senders;
    intercept.OnConnect = [&](TComponent* sender) { senders.push_back(sender); };
    TNySocketHandle first;
    TNySocketHandle second;
    intercept.InterceptConnect(&first);
    EXPECT_EQ(intercept.Binding(), &first);
    intercept.InterceptConnect(&second);
    EXPECT_EQ(intercept.Binding(), &second) << "the handle that connected last";
    // Two connects give two calls, and the sender is the interceptor, not the handle.
    EXPECT_EQ(senders, (std::vector<TComponent*> { &intercept, &intercept }));
    intercept.InterceptDisconnect();
    EXPECT_EQ(intercept.Binding(), nullptr);
}

TEST(NyInterceptTest, ConnectWithoutHandlerOnlyRemembers)
{
    TNyConnectionIntercept intercept(nullptr);
    TNySocketHandle handle;
    intercept.InterceptConnect(&handle);
    EXPECT_EQ(intercept.Binding(), &handle);
}

TEST(NyInterceptTest, AnOnConnectExceptionReachesTheCaller)
{
    TNyConnectionIntercept intercept(nullptr);
    intercept.OnConnect = [](TComponent*) { throw std::runtime_error("handler"); };
    TNySocketHandle handle;
    EXPECT_THROW(intercept.InterceptConnect(&handle), std::runtime_error);
    // The handle is bound before the handler runs, and the throw does not undo that.
    EXPECT_EQ(intercept.Binding(), &handle);
}

TEST(NyInterceptTest, TheBaseRoutesNothing)
{
    TNyConnectionIntercept intercept(nullptr);
    char buffer[4] = { 'a', 'b', 'c', 'd' };
    intercept.InterceptReceive(buffer, 4);
    intercept.InterceptSend(buffer, 4);
    EXPECT_EQ(intercept.ReplaceReceive(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(intercept.ReplaceSend(buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd") << "the buffer is left alone";
}

TEST(NyInterceptTest, TheOwnerDestroysItsInterceptor)
{
    TComponent form(nullptr);
    // Not deleted here: the owner given to the constructor does that when form goes out of scope.
    auto* intercept = new TNyConnectionIntercept(&form);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0), intercept);
}
